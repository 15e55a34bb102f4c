#pragma once
// The C-130 transport: flies a closed route like the helicopter and every 4 s fires in two
// stages: a five-gun volley of front bullets, then 2 s later both radial rings of the level's
// `FireBullets1` emitter (carried on the C-130 itself, so the rings leave the aircraft).
// Destroyed, it restarts the formation and C-130 chains and frees the chains it held back.

#include "enemies/enemy.h"

#include <vector>

namespace zv {

/// The C-130 transport (see the top of this file).
class c130Enemy final : public ComponentOf<c130Enemy, Enemy> {
public:
    Ref<GameObject> c130EnemyBulletHealth;  ///< the health slider's object
    Ref<GameObject> c130EnemyBullet;        ///< read by no operation
    std::vector<Ref<GameObject>> positions; ///< the route, flown in index order, then again
    Ref<GameObject> nextPos;                ///< the waypoint being flown to
    int nextPosIndex = 0;                   ///< index of `nextPos` in `positions`
    float Speed = 1.5f;                     ///< world units per second; doubles on each step
    Ref<GameObject> c130CoinsTemplate;      ///< coin pickup left where the C-130 goes
    Ref<GameObject> blastTemplate;          ///< explosion cloned where the C-130 goes

    /// Aims at the first waypoint, starts "C130BurstSequence" (after 2 s, then every 4 s) and the
    /// speed doubling. Without a route to fly it writes one error line and stays idle.
    void start() override;
    /// One step along the route.
    void Move() override;
    /// Starts the two-stage fire `C130EnemyPlane`; called by the "C130BurstSequence" timer.
    void C130BurstSequence();
    /// Doubles `Speed` and returns it; called by the "IncreaseSpeed" timer.
    float IncreaseSpeed();
    /// Subtracts `damage` from the C-130's own health slider; the object is not consulted.
    void AttackOnc130Enemy(GameObject* c130Enemy, float damage);
    /// One player bullet's damage (0.7) without any other effect. Nothing calls it.
    void PlayerAttackOnc130Enemy();

    /// Points its references at the clone's own children and templates.
    void fields(FieldVisitor& v) override;
    /// The timer operations, by name.
    Operations operations() const override;

protected:
    Conduct conduct() const override { return {0.7f, 1000, EnemySound::C130}; }
    const Ref<GameObject>& healthObject() const override { return c130EnemyBulletHealth; }
    const Ref<GameObject>& coinsTemplate() const override { return c130CoinsTemplate; }
    const Ref<GameObject>& explosionTemplate() const override { return blastTemplate; }
    void raiseSpawnFlags(SpawnManager& spawner) override;

private:
    /// Front volley at once (unless the run is over), rings 2 s later (always).
    Sequence C130EnemyPlane();
};

} // namespace zv
