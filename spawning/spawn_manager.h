#pragma once
// The spawn manager: decides when and where enemies and pickups appear in the level.
//
// Two ways at once. Timers started with the level place the first formation (3 s), the first
// helicopter (30 s) and the first C-130 (90 s), and keep dropping coins, lives and bullet looks.
// Four wave chains keep the enemies coming afterwards: a destroyed enemy raises one of the public
// flags below, the per-frame step sees it and starts a chain sequence, whose first step lowers the
// flag again, waits and clones the next enemy:
//
//   flag                 raised by                        chain                  next enemy
//   parentDestroyed      an emptied formation; a C-130    ParentDestroy          formation, 3 s on
//   helicopterDestroyed  a destroyed helicopter           InstantiateFighter     fighter, 15 s on
//   fighterDestroyed     a fighter shot, rammed, sensed   InstantiateHelicopter  helicopter, 30 s on
//   !c130forc130         a destroyed C-130 (lowers it)    InstantiateC130        C-130, 90 s on
//
// While a C-130 placed by the 90 s timer is in play (`c130`), a chain whose wait ends places
// nothing; the formation chain comes back when that C-130 is destroyed.
//
// The C-130 chain clones only once a helicopter has been destroyed (`helicopterDestroyedforC130`,
// spent by that clone) and no C-130 is in play: every further C-130 answers a helicopter kill, and
// two never fly at once. A chain whose 90 s run out while a C-130 is in play places nothing.
//
// Difficulty: the four spawn-rate values halve on their timers; the chain waits shrink with them
// (wait = base wait x value / starting value), never below a floor: formation 1 s, fighter 5 s,
// helicopter 10 s, C-130 45 s.

#include "platform/component.h"
#include "platform/instance.h"
#include "platform/sequence.h"

#include <vector>

namespace zv {

class SpawnManager final : public ComponentOf<SpawnManager> {
public:
    /// The level's spawn manager: the first live one wins.
    static inline ClassInstance<SpawnManager> Instance;

    std::vector<Ref<GameObject>> beginnerEnemyPlaneTemplates; ///< formations; one at random per wave
    Ref<GameObject> helicopterEnemyTemplate;
    Ref<GameObject> c130EnemyTemplate;
    std::vector<Ref<GameObject>> coinTemplates;        ///< coin pickups; one at random each time
    std::vector<Ref<GameObject>> fireTemplates;        ///< read by no operation
    Ref<GameObject> liveTemplate;                      ///< extra-life pickup
    std::vector<Ref<GameObject>> bulletTypesTemplates; ///< bullet-look pickups; one at random

    bool parentDestroyed = false;            ///< a formation emptied or a C-130 went: formation chain
    bool helicopterDestroyed = false;        ///< a helicopter went: fighter chain
    bool helicopterDestroyedforC130 = false; ///< a helicopter went since the C-130 chain last cloned
    bool fighterDestroyed = false;           ///< a fighter went: helicopter chain
    bool c130 = false;                       ///< the timer's C-130 is in play: holds the chains back
    bool c130forc130 = false;                ///< a C-130 chain or the timer's C-130 since the last C-130 went

    Ref<GameObject> fighterEnemyTemplate;

    // Spawn-rate values: halved by their timers, they shorten the chain waits (see the top).
    float beginnerSpawnRate = 3;
    float helicopterSpawnRate = 15;
    float fighterSpawnRate = 5;
    float c130SpawnRate = 45;

    void awake() override;
    void start() override;
    /// Starts a chain for each raised flag (and the C-130 chain while `c130forc130` is low).
    void update() override;
    void remap(const Remap& m) override;
    Operations operations() const override;

    /// The six timers started with the level.
    void SpawningofBeginnerEnemyPlanes();
    void SpawningofHelicopterEnemy();
    void Spawningofc130Enemy();
    void SpawningofCoins();
    void SpawningofLive();
    void SpawningofBulletTypeTemplates();

    /// The timed spawns; each does nothing while the run is over.
    void SpawnBeginnerEnemyPlaneTemplates();
    void SpawnHelicopterEnemyTemplate();
    /// Places the C-130 and raises `c130` and `c130forc130`.
    void Spawnc130EnemyTemplate();
    void SpawnCoins();
    void SpawnLive();
    void SpawnBulletTypeTemplates();

    /// Rate steps: each halves its value and returns it.
    float BeginnerSpawnRate();
    float HelicopterSpawnRate();
    float FighterSpawnRate();
    float C130SpawnRate();

    /// The current chain waits, in seconds (the base wait while the values stand at their start).
    float formationWait() const;
    float fighterWait() const;
    float helicopterWait() const;
    float c130Wait() const;

private:
    Sequence ParentDestroy();
    Sequence InstantiateFighter();
    Sequence InstantiateHelicopter();
    Sequence InstantiateC130();
    /// The fighter and helicopter chains: wait, then clone unless the timer's C-130 is in play.
    Sequence enemyAfter(Ref<GameObject> enemy, float x, float wait);

    static bool runIsOver();
    /// A random index of `templates`.
    size_t pick(const std::vector<Ref<GameObject>>& templates);
    bool c130InPlay() const { return lastC130_.alive(); }
    bool c130MayCome() const { return helicopterDestroyedforC130 && !c130InPlay(); }
    void placeC130(float x);

    Ref<GameObject> lastC130_; ///< the latest C-130 placed, by the timer or the chain
};

/// The root of a beginner formation: reports the formation once all of its planes are gone.
class BeginnerEnemyEmptyParent final : public ComponentOf<BeginnerEnemyEmptyParent> {
public:
    /// Once the root has no child left: raises `parentDestroyed` and destroys the root.
    void DestroyParent();
    /// `DestroyParent`, every frame (also while the run is over).
    void update() override { DestroyParent(); }
    Operations operations() const override;
};

} // namespace zv
