#pragma once
// The fighter: flies straight down its own up axis and fires a five-gun volley every 2 s. Shot
// down, rammed or at a fighter sensor, it raises `fighterDestroyed`, which brings the next
// helicopter; at a sensor it explodes and leaves its coins but gives no score and plays no sound.

#include "enemies/enemy.h"

namespace zv {

/// The fighter (see the top of this file).
class FighterEnemy final : public ComponentOf<FighterEnemy, Enemy> {
public:
    Ref<GameObject> fighterEnemyBulletHealth; ///< the health slider's object
    Ref<GameObject> fighterEnemyBullet;       ///< read by no operation
    float Speed = 2;                          ///< world units per second; doubles on each step
    Ref<GameObject> fighterCoinsTemplate;     ///< coin pickup left where the fighter goes
    Ref<GameObject> blastTemplate;            ///< explosion cloned where the fighter goes

    /// Starts "FighterBurst" (after 2 s, then every 2 s) and the speed doubling.
    void start() override;
    /// Along the fighter's own up axis at `Speed`.
    void Move() override;
    /// Doubles `Speed` and returns it; called by the "IncreaseSpeed" timer.
    float IncreaseSpeed();
    /// Starts the five-gun volley (one round at 600 a minute); called by the "FighterBurst" timer.
    void FighterBurst();
    /// Subtracts `damage` from the fighter's own health slider; the object is not consulted.
    void AttackOnFighterEnemy(GameObject* fighterEnemy, float damage);
    /// One player bullet's damage (1) without any other effect. Nothing calls it.
    void PlayerAttackOnFighterEnemy();

    /// The shared contacts, then "FighterSensor": removed there with explosion and coins only.
    void onTriggerEnter2D(Collider2D& other) override;
    /// Points its references at the clone's own children and templates.
    void fields(FieldVisitor& v) override;
    /// The timer operations, by name.
    Operations operations() const override;

protected:
    Conduct conduct() const override { return {1, 500, EnemySound::Fighter}; }
    const Ref<GameObject>& healthObject() const override { return fighterEnemyBulletHealth; }
    const Ref<GameObject>& coinsTemplate() const override { return fighterCoinsTemplate; }
    const Ref<GameObject>& explosionTemplate() const override { return blastTemplate; }
    void raiseSpawnFlags(SpawnManager& spawner) override;
};

} // namespace zv
