/*
 * Runs the fighter's own part of an enemy's life. Its start sets two repeating actions going, the
 * volley and the speed doubling, while Move reads the current Speed for straight flight. Damage,
 * contacts and removal go through the Enemy base.
 */
#include "enemies/fighter_enemy.h"

#include "platform/physics2d.h"
#include "progress/tags.h"
#include "spawning/spawn_manager.h"

namespace zv {

void FighterEnemy::start() {
    invokeRepeating("FighterBurst", 2, 2);
    startSpeedDoubling();
}

void FighterEnemy::Move() { flyStraight(Speed); }

// No upper limit is applied: from the default 2 the steps give 4, 8, 16.
float FighterEnemy::IncreaseSpeed() { return Speed *= 2; }

void FighterEnemy::FighterBurst() { startSequence(FireBurstFighterEnemy(enemyBullet, 1, 600)); }

void FighterEnemy::AttackOnFighterEnemy(GameObject*, float damage) { takeDamage(damage); }

void FighterEnemy::PlayerAttackOnFighterEnemy() { AttackOnFighterEnemy(&object(), 1); }

void FighterEnemy::onTriggerEnter2D(Collider2D& other) {
    // The shared contacts come first, then the sensor tag is tested on the same contact.
    Enemy::onTriggerEnter2D(other);
    if (other.object().compareTag(tags::FighterSensor)) destroyWithoutReward();
}

void FighterEnemy::raiseSpawnFlags(SpawnManager& spawner) { spawner.fighterDestroyed = true; }

void FighterEnemy::fields(FieldVisitor& v) {
    Enemy::fields(v);
    v("fighterEnemyBulletHealth", fighterEnemyBulletHealth)("fighterEnemyBullet", fighterEnemyBullet)("Speed",
                                                                                                      Speed);
    v("fighterCoinsTemplate", fighterCoinsTemplate)("blastTemplate", blastTemplate);
}

Operations FighterEnemy::operations() const {
    // The text given to invokeRepeating has to match a name listed here.
    static const Operation ops[] = {ZV_OP(FighterEnemy, FighterBurst), ZV_OP(FighterEnemy, IncreaseSpeed),
                                    ZV_OP(FighterEnemy, PlayerAttackOnFighterEnemy)};
    return ops;
}

} // namespace zv
