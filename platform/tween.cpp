/*
 * Queues tweens on the target's world by handle; axis 1 means world y, 0 means local x.
 */
#include "platform/tween.h"

#include "platform/world.h"

namespace zv::tween {

void moveY(GameObject& target, float to, float duration) {
    target.world().addTween(Ref<GameObject>(target), 1, to, duration);
}
void moveLocalX(GameObject& target, float to, float duration) {
    target.world().addTween(Ref<GameObject>(target), 0, to, duration);
}

} // namespace zv::tween
