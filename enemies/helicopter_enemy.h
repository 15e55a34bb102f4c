#pragma once
// The helicopter: flies a closed route of waypoints again and again and drops a burst every 5 s
// (a template cloned at its burst point and removed 5 s later). Destroyed, it raises
// `helicopterDestroyed` (a fighter follows) and `helicopterDestroyedforC130` (a C-130 may follow).
// Its rotor is spun by `HelicopterBlades`.
//
// The waypoints must not move with the helicopter: they are objects beside it, not under it.

#include "enemies/enemy.h"
#include "platform/instance.h"

#include <vector>

namespace zv {

/// The helicopter (see the top of this file).
class HelicopterEnemy final : public ComponentOf<HelicopterEnemy, Enemy> {
public:
    /// A helicopter of the level: the first live one wins. No operation reads it.
    static inline ClassInstance<HelicopterEnemy> Instance;

    Ref<GameObject> helicopterEnemyBulletHealth; ///< the health slider's object
    Ref<GameObject> helicopterEnemyBullet;       ///< read by no operation
    Ref<GameObject> fighterTemplate;             ///< read by no operation
    std::vector<Ref<GameObject>> positions;      ///< the route, flown in index order, then again
    Ref<GameObject> nextPos;                     ///< the waypoint being flown to
    int nextPosIndex = 0;                        ///< index of `nextPos` in `positions`
    Ref<GameObject> burst;                       ///< the burst dropped every 5 s
    int spawnCounter = 0;                        ///< bursts dropped so far
    float Speed = 2.25f;                         ///< world units per second; doubles on each step
    Ref<GameObject> burstCenterPoint;            ///< where each burst is placed
    Ref<GameObject> heliCoinsTemplate;           ///< coin pickup left where the helicopter goes
    Ref<GameObject> blastTemplate;               ///< explosion cloned where the helicopter goes

    /// Becomes `Instance` unless a live helicopter already is.
    void awake() override;
    /// Aims at the first waypoint, starts "SpawnBurst" (every 5 s) and the speed doubling. Without
    /// a route to fly it writes one error line and stays idle.
    void start() override;
    /// One step along the route.
    void Move() override;
    /// Drops one burst (removed 5 s later) and returns the new count; nothing while the run is over.
    int SpawnBurst();
    /// Doubles `Speed` and returns it; called by the "IncreaseSpeed" timer.
    float IncreaseSpeed();
    /// Subtracts `damage` from the helicopter's own health slider; the object is not consulted.
    void AttackOnHelicopterEnemy(GameObject* helicopterEnemy, float damage);
    /// One player bullet's damage (1.5) without any other effect. Nothing calls it.
    void PlayerAttackOnHelicopterEnemy();

    /// Points its references at the clone's own children and templates.
    void fields(FieldVisitor& v) override;
    /// The timer operations, by name.
    Operations operations() const override;

protected:
    Conduct conduct() const override { return {1.5f, 100, EnemySound::Helicopter}; }
    const Ref<GameObject>& healthObject() const override { return helicopterEnemyBulletHealth; }
    const Ref<GameObject>& coinsTemplate() const override { return heliCoinsTemplate; }
    const Ref<GameObject>& explosionTemplate() const override { return blastTemplate; }
    void raiseSpawnFlags(SpawnManager& spawner) override;
};

/// Spins the rotor about its own z axis, also while the run is over.
class HelicopterBlades final : public ComponentOf<HelicopterBlades> {
public:
    float speed = 1000; ///< degrees per second, turned clockwise
    void fields(FieldVisitor& v) override { v("speed", speed); }

    /// Turns the rotor by -speed x frame time degrees.
    void update() override;
};

} // namespace zv
