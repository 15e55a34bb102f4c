// Pooled ring bullets.
#include "projectiles/bullets1.h"

#include "platform/object.h"
#include "platform/time.h"
#include "player/player.h"
#include "projectiles/bullet_pool.h"

namespace zv {

void Bullets1::onEnable() {
    // A timer left from an earlier activation (the pool's fill, or a bullet taken back early)
    // would cut this flight short.
    if (lifetimeRunning_) cancelInvoke("Destroy");
    invoke("Destroy", lifetime);
    lifetimeRunning_ = true;
    lifetimeEnds_ = time().time + double(lifetime);
}

[[gnu::always_inline]] inline void Bullets1::fly(float deltaTime) {
    const float step = moveSpeed * deltaTime;
    transform().translate({moveDirection.x * step, moveDirection.y * step, 0}, Space::Self);
}

Vec3 Bullets1::flightStep(float deltaTime) const {
    const float step = moveSpeed * deltaTime;
    return transform().selfStep({moveDirection.x * step, moveDirection.y * step, 0});
}

void Bullets1::update() {
    if (!Player::runIsOver()) fly(time().deltaTime);
}

void Bullets1::updateRun(const UpdateRun& run) {
    if (run.size() == 0 || Player::runIsOver()) return;
    Flight::fly(run);
}

void Bullets1::onDestroy() {
    if (BulletPool* pool = BulletPool::SharedInstance.get()) pool->replace(object());
}

void Bullets1::Destroy() {
    if (time().time + 1e-6 >= lifetimeEnds_) lifetimeRunning_ = false; // the timer has run out
    object().setActive(false);
}

Operations Bullets1::operations() const {
    static const Operation ops[] = {ZV_OP(Bullets1, Destroy)};
    return ops;
}

} // namespace zv
