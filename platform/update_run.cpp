#include "platform/update_run.h"

#include "platform/object.h"

namespace zv {

Component& UpdateRun::at(size_t i) const { return *(*list_)[begin_ + i].component; }

Component* UpdateRun::ready(size_t i) const {
    Component* c = (*list_)[begin_ + i].component;
    const GameObject& o = *c->object_;
    return c->started_ && o.activeInHierarchy() && !o.isBeingDestroyed() ? c : nullptr;
}

} // namespace zv
