// Aim points: turn toward the player every frame.
#include "projectiles/attack_points.h"

#include "platform/object.h"

#include <cmath>

namespace zv {

namespace {
constexpr float lookEpsilon = 0.00001f;

/// The turn about z that points the down axis (0, -1) along `toward` (x and y only), in `out`;
/// false (and `out` untouched) when `toward` has no length in the plane.
bool lookDownAt(Vec3 toward, Quat& out) {
    if (std::sqrt(toward.x * toward.x + toward.y * toward.y) <= lookEpsilon) return false;
    out = zv::angleAxis(zv::atan2(toward.x, -toward.y), Vec3{0, 0, 1});
    return true;
}
} // namespace

void AttackPoints::awake() { Instance.claim(*this); }

void AttackPoints::start() { player = find("Player"); }

void AttackPoints::update() {
    GameObject* target = player.get();
    if (!target || !target->activeInHierarchy()) target = find("Player");
    if (!target) return; // the plane is hidden: hold the last rotation and look again next frame
    player = target;
    Quat look;
    if (!lookDownAt(target->transform().position() - transform().position(), look)) return;
    rotation = look;
    transform().setRotation(rotation);
}

void AttackPoints::fields(FieldVisitor& v) { v("player", player); }

} // namespace zv
