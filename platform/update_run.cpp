#include "platform/update_run.h"

#include "platform/object.h"

namespace zv {

Component& UpdateRun::at(size_t i) const { return *(*list_)[begin_ + i].component; }

Component* UpdateRun::ready(size_t i) const {
    const std::vector<UpdateEntry>& list = *list_;
    const size_t at = begin_ + i;
    // Every component and object is its own heap block, so a long list walks from one cache miss
    // to the next. Ask for the blocks a few turns ahead: the component first, then (once it has
    // arrived) its object's flags and pose. Only hints: what decides a turn is read on that turn.
    if (at + 2 * lookAhead < list.size()) __builtin_prefetch(list[at + 2 * lookAhead].component);
    if (at + lookAhead < list.size()) {
        const GameObject* ahead = list[at + lookAhead].component->object_;
        __builtin_prefetch(&ahead->transform_);
        __builtin_prefetch(&ahead->activeInHierarchy_);
    }
    Component* c = list[at].component;
    const GameObject& o = *c->object_;
    return c->started_ && o.activeInHierarchy() && !o.isBeingDestroyed() ? c : nullptr;
}

} // namespace zv
