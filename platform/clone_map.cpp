/*
 * Copies components, then points the references inside the copies at the clone's own objects.
 * Every copy appends the references it made to one shared list and remembers its slice; the remap
 * walks each copy's declared fields and blanks them in that slice, so an entry still set was never
 * declared. The id table must be complete before the remap, because an id it lacks stays
 * unchanged.
 */
#include "platform/clone_map.h"

#include "platform/log.h"
#include "platform/object.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <string>
#include <typeinfo>

namespace zv {

namespace {
/// Notes the references copied on this thread while it lives.
class NoteCopiedRefs {
public:
    explicit NoteCopiedRefs(std::vector<RefBase*>& into) : before_(detail::copiedRefs) {
        // The previous target is kept and put back, so one noting scope can nest inside another.
        detail::copiedRefs = &into;
    }
    ~NoteCopiedRefs() { detail::copiedRefs = before_; }
    NoteCopiedRefs(const NoteCopiedRefs&) = delete;
    NoteCopiedRefs& operator=(const NoteCopiedRefs&) = delete;

private:
    std::vector<RefBase*>* before_;
};

/// Points declared references at the clone's counterparts and crosses them off the noted ones.
class RemapVisitor final : public FieldVisitor {
public:
    RemapVisitor(const CloneMap& map, std::span<RefBase*> noted) : map_(map), noted_(noted) {}
    void reference(std::string_view /*name*/, RefBase& ref) override {
        ref.rebind(map_.map(ref.id()));
        auto it = std::find(noted_.begin(), noted_.end(), &ref);
        // Blanked rather than erased, since erasing would shift the slices of later copies.
        if (it != noted_.end()) *it = nullptr;
    }

private:
    const CloneMap& map_;
    std::span<RefBase*> noted_;
};

std::string className(const Component& c) {
    int status = 0;
    char* readable = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : typeid(c).name();
    // The demangled buffer is malloc'ed and ours to free; on failure it is null, which free
    // accepts.
    std::free(readable);
    return name;
}
} // namespace

std::unique_ptr<Component> CloneMap::copy(const Component& original) {
    size_t first = refs_.size();
    std::unique_ptr<Component> made;
    {
        NoteCopiedRefs note(refs_);
        made = original.clone();
    }
    // Indices, not pointers, because refs_ may reallocate as it grows: with 3 noted before and 2
    // copied now, the slice is 3 to 5, end excluded. The component pointer does not own, so the
    // copy must live until the remap.
    copies_.push_back(Copied{made.get(), first, refs_.size()});
    return made;
}

void CloneMap::remapCopies(Log& log) {
    for (const Copied& c : copies_) {
        std::span<RefBase*> noted(refs_.data() + c.firstRef, c.endRef - c.firstRef);
        RemapVisitor visitor(*this, noted);
        c.component->fields(visitor);
        if (std::any_of(noted.begin(), noted.end(), [](RefBase* r) { return r != nullptr; }))
            log.error(className(*c.component) + " on \"" + c.component->object().name() +
                      "\" holds a reference that its fields() does not declare; the clone's copy still "
                      "points where the template's does");
    }
    copies_.clear();
    refs_.clear();
}

} // namespace zv
