#include "platform/component.h"

#include "platform/object.h"
#include "platform/world_parts.h"

#include <algorithm>

namespace zv {

namespace {
void updateVirtually(const UpdateRun& run) {
    for (size_t i = 0; i < run.size(); ++i)
        if (Component* c = run.ready(i)) c->update();
}

void startTimer(Component& owner, std::string_view name, double firstDelay, double period) {
    const Operation* op = owner.findOperation(name);
    if (!op) {
        owner.log().error("No operation '" + std::string(name) + "' on object '" + owner.object().name() +
                          "' for a timer");
        return;
    }
    WorldParts::timers(owner.world())
        .start(owner, *op, owner.time().time + std::max(0.0, firstDelay), period);
}
} // namespace

UpdateRunner Component::updateRunner(const void*& kind) const {
    // Classes that don't override this share the null kind, so a run may mix them; hence the
    // virtual call rather than a cast to one class.
    kind = nullptr;
    return &updateVirtually;
}

// The first match wins when names repeat. The result points into the list, whose elements must
// outlive this call.
const Operation* Component::findOperation(std::string_view name) const {
    for (const Operation& op : operations())
        if (op.name == name) return &op;
    return nullptr;
}

const Time& Component::time() const { return world_->time(); }
Random& Component::random() const { return world_->random(); }
Log& Component::log() const { return world_->log(); }
Preferences& Component::prefs() const { return world_->prefs(); }
Input& Component::input() const { return world_->input(); }
Device& Component::device() const { return world_->device(); }

GameObject& Component::instantiate(const GameObject& templ, Vec3 position, Quat rotation,
                                   GameObject* parent) const {
    return world_->clone(templ, position, rotation, parent);
}
GameObject& Component::instantiate(const GameObject& templ, Vec3 position) const {
    return world_->clone(templ, position, templ.transform().rotation());
}
GameObject& Component::instantiate(const GameObject& templ) const {
    return world_->clone(templ, templ.transform().position(), templ.transform().rotation());
}
void Component::destroy(GameObject& target, float delay) const { world_->destroy(target, delay); }
GameObject* Component::find(std::string_view name) const { return world_->find(name); }

void Component::invoke(std::string_view name, float delay) { startTimer(*this, name, delay, -1); }
void Component::invokeRepeating(std::string_view name, float firstDelay, float period) {
    startTimer(*this, name, firstDelay, period);
}
void Component::cancelInvoke(std::string_view name) { WorldParts::timers(*world_).cancel(*this, name); }
void Component::cancelInvoke() { WorldParts::timers(*world_).cancel(*this, {}); }
bool Component::isInvoking(std::string_view name) const {
    return WorldParts::timers(*world_).has(*this, name);
}
void Component::startSequence(Sequence sequence) {
    WorldParts::startSequence(*world_, *this, std::move(sequence));
}

} // namespace zv
