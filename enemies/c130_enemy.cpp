/*
 * Flies the C-130 along its waypoints and times its two-stage fire. A repeating timer starts a new
 * fire sequence each period, while the per-frame movement advances the route state that start has
 * set up. When the aircraft is wrecked, the base class calls back here to update the spawn
 * manager's flags.
 */
#include "enemies/c130_enemy.h"

#include "platform/time.h"
#include "spawning/spawn_manager.h"

namespace zv {

void c130Enemy::start() {
    // Has to come before positions[0], which an empty route does not have; on failure the check
    // has already made the aircraft idle.
    if (!routeIsFlyable(positions)) return;
    nextPos = positions[0];
    invokeRepeating("C130BurstSequence", 2, 4);
    startSpeedDoubling();
}

void c130Enemy::Move() { flyRoute(positions, nextPos, nextPosIndex, Speed); }

void c130Enemy::C130BurstSequence() { startSequence(C130EnemyPlane()); }

Sequence c130Enemy::C130EnemyPlane() {
    // Started, not awaited: the volley's own closing pause of 60 / 300 = 0.2 s runs alongside the
    // wait below, so the rings follow after 2 s and not 2.2 s.
    startSequence(FireBurstC130EnemyFrontBullets(c130FrontBullet, 1, 300));
    co_await seconds(2);
    Fire();
}

float c130Enemy::IncreaseSpeed() { return Speed *= 2; }

void c130Enemy::AttackOnc130Enemy(GameObject*, float damage) { takeDamage(damage); }

void c130Enemy::PlayerAttackOnc130Enemy() { AttackOnc130Enemy(&object(), 0.7f); }

void c130Enemy::raiseSpawnFlags(SpawnManager& spawner) {
    spawner.parentDestroyed = true;
    spawner.c130 = false;
    spawner.c130forc130 = false;
}

void c130Enemy::fields(FieldVisitor& v) {
    Enemy::fields(v);
    v("c130EnemyBulletHealth", c130EnemyBulletHealth)("c130EnemyBullet", c130EnemyBullet)("positions",
                                                                                          positions);
    v("nextPos", nextPos)("nextPosIndex", nextPosIndex)("Speed", Speed);
    v("c130CoinsTemplate", c130CoinsTemplate)("blastTemplate", blastTemplate);
}

Operations c130Enemy::operations() const {
    static const Operation ops[] = {ZV_OP(c130Enemy, C130BurstSequence), ZV_OP(c130Enemy, IncreaseSpeed),
                                    ZV_OP(c130Enemy, PlayerAttackOnc130Enemy)};
    return ops;
}

} // namespace zv
