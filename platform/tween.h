#pragma once
// Tweens: move an object's world y or local x to a value over a duration (game time), easing in
// and out. Tweens advance right after the per-frame steps; a tween of a destroyed object ends.

#include "platform/handle.h"

namespace zv {

class GameObject;

namespace tween {
/// Moves `target`'s world y to `to` over `duration` seconds.
void moveY(GameObject& target, float to, float duration);
/// Moves `target`'s local x to `to` over `duration` seconds.
void moveLocalX(GameObject& target, float to, float duration);
} // namespace tween

} // namespace zv
