// Pooled ring bullets.
#include "projectiles/bullets1.h"

#include "platform/object.h"
#include "platform/time.h"
#include "player/player.h"
#include "projectiles/bullet_pool.h"

namespace zv {

void Bullets1::onEnable() {
    // A timer left from an earlier activation would cut this flight short.
    cancelInvoke("Destroy");
    invoke("Destroy", lifetime);
}

void Bullets1::update() {
    if (Player::Instance && Player::Instance->gameOver) return;
    const float step = moveSpeed * time().deltaTime;
    transform().translate({moveDirection.x * step, moveDirection.y * step, 0}, Space::Self);
}

void Bullets1::onDestroy() {
    if (BulletPool* pool = BulletPool::SharedInstance.get()) pool->replace(object());
}

void Bullets1::Destroy() { object().setActive(false); }

Operations Bullets1::operations() const {
    static const Operation ops[] = {ZV_OP(Bullets1, Destroy)};
    return ops;
}

} // namespace zv
