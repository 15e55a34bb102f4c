/*
 * Flies the helicopter round its waypoints and drops bursts on a timer, while a separate component
 * turns the rotor. The start step must accept the route before anything else is set up, since Move
 * and the timers build on it.
 */
#include "enemies/helicopter_enemy.h"

#include "platform/time.h"
#include "player/player.h"
#include "spawning/spawn_manager.h"

namespace zv {

void HelicopterEnemy::awake() { Instance.claim(*this); }

void HelicopterEnemy::start() {
    // Leaving here keeps positions[0] from being read on an empty route, and no timer is started.
    if (!routeIsFlyable(positions)) return;
    // Matches the default nextPosIndex of 0; the two must name the same waypoint.
    nextPos = positions[0];
    invokeRepeating("SpawnBurst", 5, 5);
    startSpeedDoubling();
}

void HelicopterEnemy::Move() { flyRoute(positions, nextPos, nextPosIndex, Speed); }

int HelicopterEnemy::SpawnBurst() {
    // Skips the drop but leaves the timer running, so drops resume if the run is continued.
    if (Player::runIsOver()) return spawnCounter;
    GameObject& dropped = instantiate(*burst, burstCenterPoint->transform().position(), identityRotation());
    destroy(dropped, 5);
    return ++spawnCounter;
}

float HelicopterEnemy::IncreaseSpeed() { return Speed *= 2; }

void HelicopterEnemy::AttackOnHelicopterEnemy(GameObject*, float damage) { takeDamage(damage); }

void HelicopterEnemy::PlayerAttackOnHelicopterEnemy() { AttackOnHelicopterEnemy(&object(), 1.5f); }

void HelicopterEnemy::raiseSpawnFlags(SpawnManager& spawner) {
    spawner.helicopterDestroyed = true;
    spawner.helicopterDestroyedforC130 = true;
}

void HelicopterEnemy::fields(FieldVisitor& v) {
    Enemy::fields(v);
    v("helicopterEnemyBulletHealth", helicopterEnemyBulletHealth)("helicopterEnemyBullet",
                                                                  helicopterEnemyBullet);
    v("fighterTemplate", fighterTemplate)("positions", positions)("nextPos", nextPos)("nextPosIndex",
                                                                                      nextPosIndex);
    v("burst", burst)("spawnCounter", spawnCounter)("Speed", Speed)("burstCenterPoint", burstCenterPoint);
    v("heliCoinsTemplate", heliCoinsTemplate)("blastTemplate", blastTemplate);
}

Operations HelicopterEnemy::operations() const {
    static const Operation ops[] = {ZV_OP(HelicopterEnemy, SpawnBurst), ZV_OP(HelicopterEnemy, IncreaseSpeed),
                                    ZV_OP(HelicopterEnemy, PlayerAttackOnHelicopterEnemy)};
    return ops;
}

// At the default speed a frame of 0.02 s turns the rotor by -20 degrees.
void HelicopterBlades::update() { transform().rotate({0, 0, -speed * time().deltaTime}, Space::Self); }

} // namespace zv
