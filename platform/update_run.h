#pragma once
// Runs of the update list: the components of one kind that follow each other in it.

#include <cstddef>
#include <vector>

namespace zv {

class Component;

struct UpdateEntry;

/// A stretch of the update list in which every component is of one kind, in creation order. A
/// kind may update a whole run in one loop (see `ComponentOf`); facts that stay the same while
/// the run goes (is the run over, the frame time) can then be read once for the run.
class UpdateRun {
public:
    /// The number of components in the run.
    size_t size() const { return end_ - begin_; }
    /// The `i`-th component, due or not.
    Component& at(size_t i) const;
    /// The `i`-th component when its per-frame step is due now (started, active, not being
    /// destroyed), or nullptr. Ask right before updating it: an earlier update may change it.
    /// (Defined with `GameObject`, in platform/object.h.)
    inline Component* ready(size_t i) const;

private:
    friend class World;
    UpdateRun(const std::vector<UpdateEntry>& list, size_t begin, size_t end)
        : list_(&list), begin_(begin), end_(end) {}
    const std::vector<UpdateEntry>* list_;
    size_t begin_, end_;
};

/// Updates every due component of a run; one per kind of component.
using UpdateRunner = void (*)(const UpdateRun& run);

/// Where a component stands in the world's update list: the component and its kind.
struct UpdateEntry {
    Component* component;
    const void* kind; ///< same pointer: same kind
    UpdateRunner runner;
};

} // namespace zv
