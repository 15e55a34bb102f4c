// Aim points: turn toward the player every frame.
#include "projectiles/attack_points.h"

#include "platform/object.h"

#include <cmath>

namespace zv {

namespace {
constexpr float lookEpsilon = 0.00001f;

/// The rotation whose forward (+z) axis points along `forward`, with its up axis as close to
/// `up` as it can be, in `out`; false (and `out` untouched) when `forward` has no length.
bool lookRotation(Vec3 forward, Vec3 up, Quat& out) {
    const float length = glm::length(forward);
    if (length <= lookEpsilon) return false;
    const Vec3 f = forward / length;
    Vec3 r = glm::cross(up, f);
    if (glm::length(r) <= lookEpsilon) r = glm::cross(Vec3{0, 0, 1}, f); // looking straight up or down
    if (glm::length(r) <= lookEpsilon) r = Vec3{1, 0, 0};
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    out = glm::normalize(glm::quat_cast(glm::mat3{r, u, f}));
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
    if (!lookRotation(target->transform().position() - transform().position(), Vec3{0, 1, 0}, look)) return;
    rotation = look;
    transform().setRotation(rotation);
}

void AttackPoints::fields(FieldVisitor& v) { v("player", player); }

} // namespace zv
