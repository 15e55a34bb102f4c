#pragma once
// Engine-internal: the identities of a template's objects and components and of their copies,
// and the remap of the copies' references through the fields each component declares.
//
// While a component is copied, every `Ref` copied with it is noted. After the remap, a noted
// reference that the component's `fields()` did not declare would still point into the template:
// that is reported in the error log, naming the component class and the object.

#include "platform/component.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace zv {

class Log;

class CloneMap {
public:
    /// `copy` stands for `original` in the clone.
    void add(Id original, Id copy) { table_[original.packed()] = copy; }
    /// The clone's counterpart of `id`, or `id` itself when it lies outside the template.
    Id map(Id id) const {
        auto it = table_.find(id.packed());
        return it == table_.end() ? id : it->second;
    }
    /// A copy of `original`, noting the references copied with it.
    std::unique_ptr<Component> copy(const Component& original);
    /// Rewrites the references of every copy made so far, once all of them are attached and
    /// added; reports undeclared ones to `log`.
    void remapCopies(Log& log);

private:
    struct Copied {
        Component* component;
        size_t firstRef, endRef; ///< its references in `refs_`
    };
    std::unordered_map<uint64_t, Id> table_;
    std::vector<Copied> copies_;
    std::vector<RefBase*> refs_;
};

} // namespace zv
