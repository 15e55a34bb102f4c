// The radial emitter: fans of pooled bullets.
#include "projectiles/fire_bullets1.h"

#include "platform/object.h"
#include "projectiles/bullet_pool.h"
#include "projectiles/bullets1.h"

#include <cmath>

namespace zv {

namespace {
constexpr float pi = 3.1415927f;
constexpr float directionEpsilon = 0.00001f;
} // namespace

void FireBullets1::awake() { Instance.claim(*this); }

void FireBullets1::Fire() { launchFan(bulletsAmount, startAngle, endAngle, 1); }
void FireBullets1::Fire02() { launchFan(bulletsAmount2, startAngle2, endAngle2, 2); }

void FireBullets1::launchFan(int amount, float from, float to, int pool) {
    BulletPool* bullets = BulletPool::SharedInstance.get();
    // An amount of -1 or less launches nothing, while 0 still launches one bullet at the first
    // angle.
    if (amount + 1 <= 0 || !bullets) return;
    // 10 gaps from 90 to 270 give a step of 18, so 11 bullets leave at 90, 108 and so on up to
    // 270.
    const float step = amount != 0 ? (to - from) / float(amount) : 0; // one bullet needs no step
    const Vec3 p = transform().position();
    const Quat turn = transform().rotation();
    float angle = from;
    for (int i = 0; i <= amount; ++i) {
        const float r = angle * pi / 180;
        // Sine goes to x and cosine to y, which makes angles run clockwise from up: 90 gives (1,
        // 0). At depth 0 the vector already has length 1.
        Vec3 v{zv::sin(r), zv::cos(r), -p.z};
        const float length = glm::length(v);
        v = length > directionEpsilon ? v / length : Vec3{0, 0, 0};
        GameObject* bullet = pool == 1 ? bullets->GetPooledObject1() : bullets->GetPooledObject2();
        if (bullet) {
            bullet->transform().setPosition(p);
            bullet->transform().setRotation(turn);
            // Activation has to come before the next request, or the pool would return this same
            // bullet again. The direction follows last because it is turned by the rotation set
            // above.
            bullet->setActive(true);
            bullet->get<Bullets1>()->SetMoveDirection({v.x, v.y});
        }
        // Advances even when the pool had no bullet, so the later ones keep their own angles.
        angle += step;
    }
}

Operations FireBullets1::operations() const {
    static const Operation ops[] = {ZV_OP(FireBullets1, Fire), ZV_OP(FireBullets1, Fire02)};
    return ops;
}

} // namespace zv
