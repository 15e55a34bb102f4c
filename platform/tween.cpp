#include "platform/tween.h"

#include "platform/object.h"
#include "platform/world_parts.h"

namespace zv::tween {

void moveY(GameObject& target, float to, float duration) {
    WorldParts::addTween(target.world(), target, 1, to, duration);
}
void moveLocalX(GameObject& target, float to, float duration) {
    WorldParts::addTween(target.world(), target, 0, to, duration);
}

} // namespace zv::tween
