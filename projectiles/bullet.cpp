// The bullet family's movement and out-of-bounds rules.
#include "projectiles/bullet.h"

#include "platform/object.h"
#include "platform/physics2d.h"
#include "platform/time.h"
#include "player/player.h"

#include <cmath>
#include <limits>

namespace zv {

namespace {
constexpr float aimEpsilon = 0.00001f;
constexpr float radiansToDegrees = 57.29578f;
/// The launch angle in degrees is multiplied by this, not offset by it; the sprites expect it.
constexpr float launchAngleFactor = 90;
// Marks the open side of a flight band: falling shots have no upper limit, and the player's rising
// shots have no lower one.
constexpr float unbounded = std::numeric_limits<float>::infinity();
} // namespace

void Bullet::shift(Vec3 delta) { transform().setPosition(transform().position() + delta); }

void Bullet::Move() { shift({0, speed * time().deltaTime, 0}); }

void Bullet::BulletDestroyOutOfBounds() {
    if (transform().position().y < -yRange) destroy(object());
}

void Bullet::DeactivateObject() { destroy(object()); }

// Has to name the same limit as BulletDestroyOutOfBounds; if one changes, so must the other, or a
// bullet's range would depend on how it is flown.
Vec2 Bullet::flightBand() const { return {-yRange, unbounded}; }

void Bullet::update() {
    if (Player::runIsOver()) return;
    // Moving first lets the bounds rule see this frame's position, so a bullet that crosses the
    // edge is destroyed in the same frame.
    Move();
    BulletDestroyOutOfBounds();
}

Operations Bullet::operations() const {
    static const Operation ops[] = {ZV_OP(Bullet, DeactivateObject)};
    return ops;
}

// With speed 5, a frame of 0.02 s and Sideways -1, step is 0.1 and the shot moves by (-0.1, -0.1).
template <class Self, int Sideways> void FallingBullet<Self, Sideways>::Move() {
    const float step = this->speed * this->time().deltaTime;
    this->shift({float(Sideways) * step, -step, 0});
}

// Repeats the arithmetic of Move without touching the transform; the two must stay equal.
template <class Self, int Sideways> Vec3 FallingBullet<Self, Sideways>::flightStep(float deltaTime) const {
    const float step = this->speed * deltaTime;
    return {float(Sideways) * step, -step, 0};
}

template <class Self, int Sideways> void FallingBullet<Self, Sideways>::updateRun(const UpdateRun& run) {
    if (run.size() == 0 || Player::runIsOver()) return; // nothing else updates within the run
    Flight::fly(run);
}

// The template's bodies live in this file and the header declares these instances extern, so a new
// falling shot needs a line in both places or it won't link.
template class FallingBullet<FighterEnemyBullet, 0>;
template class FallingBullet<c130FrontBullet, 0>;
template class FallingBullet<c130LeftBullet, -1>;
template class FallingBullet<c130RightBullet, 1>;

void PlayerBullet::Move() { shift({0, riseSpeed * time().deltaTime, 0}); }

void PlayerBullet::BulletDestroyOutOfBounds() {
    if (transform().position().y > yRange) destroy(object());
}

Vec2 PlayerBullet::flightBand() const { return {-unbounded, yRange}; }

void PlayerBullet::updateRun(const UpdateRun& run) {
    if (run.size() == 0 || Player::runIsOver()) return;
    Flight::fly(run);
}

void PlayerBulletMainMenu::update() {
    Move();
    BulletDestroyOutOfBounds();
}

void HelicopterEnemyBullet::Move() {
    transform().translate(startRotation * time().deltaTime * Speed, Space::Self);
}

void BeginnerEnemyPlaneBullet::start() {
    rb = object().get<Rigidbody2D>();
    GameObject* target = find("Player");
    if (!target) {
        // Fired while the plane is hidden (game over): nothing to aim at, so it goes at once
        // instead of hanging in the air until the scene ends.
        destroy(object());
        return;
    }
    player = target;
    const Vec3 from = transform().position();
    const Vec3 to = target->transform().position();
    Vec2 d{to.x - from.x, to.y - from.y};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // A player at the bullet's own position gives no direction; the zero vector avoids a division
    // by zero and leaves the velocity zero.
    d = length > aimEpsilon ? d / length : Vec2{0, 0};
    // Since d has length 1, force alone sets the speed: an offset of (3, -4) becomes (0.6, -0.8),
    // and force 3 makes it (1.8, -2.4).
    rb->velocity = d * force;
    // Measured from the player back to the bullet, opposite to the flight. With the bullet
    // straight above the player it is 90 degrees, and the factor makes that 8100, the same
    // orientation as 180.
    const float a = zv::atan2(from.y - to.y, from.x - to.x);
    transform().setEulerAngles({0, 0, a * radiansToDegrees * launchAngleFactor});
}

void BeginnerEnemyPlaneBullet::update() {
    if (Player::runIsOver()) return;
    BulletDestroyOutOfBounds();
}

void BeginnerEnemyPlaneBullet::fields(FieldVisitor& v) {
    Bullet::fields(v);
    v("player", player)("rb", rb)("force", force);
}

} // namespace zv
