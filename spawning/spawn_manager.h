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
// The C-130 chain clones once any helicopter has been destroyed in the run
// (`helicopterDestroyedforC130`, never lowered) and no C-130 is in play. So from the first
// helicopter kill on, a C-130 follows 90 s after each C-130 goes, for as long as the run lasts, and
// two never fly at once: a chain whose 90 s run out while a C-130 is in play (the timer's, beside
// the chain started with the level) places nothing, and one that has to wait for a kill also waits
// until no C-130 is in play.
//
// Difficulty: the four spawn-rate values halve on their timers; the chain waits shrink with them
// (wait = base wait x value / starting value), never below a floor: formation 1 s, fighter 5 s,
// helicopter 10 s, C-130 45 s.

#include "platform/component.h"
#include "platform/instance.h"
#include "platform/sequence.h"

#include <string_view>
#include <vector>

namespace zv {

/// The level's spawn manager (see the top of this file).
class SpawnManager final : public ComponentOf<SpawnManager> {
public:
    /// The level's spawn manager: the first live one wins.
    static inline ClassInstance<SpawnManager> Instance;

    std::vector<Ref<GameObject>> beginnerEnemyPlaneTemplates; ///< formations; one at random per wave
    Ref<GameObject> helicopterEnemyTemplate;                  ///< the helicopter
    Ref<GameObject> c130EnemyTemplate;                        ///< the C-130
    std::vector<Ref<GameObject>> coinTemplates;               ///< coin pickups; one at random each time
    std::vector<Ref<GameObject>> fireTemplates;               ///< read by no operation
    Ref<GameObject> liveTemplate;                             ///< extra-life pickup
    std::vector<Ref<GameObject>> bulletTypesTemplates;        ///< bullet-look pickups; one at random

    bool parentDestroyed = false;            ///< a formation emptied or a C-130 went: formation chain
    bool helicopterDestroyed = false;        ///< a helicopter went: fighter chain
    bool helicopterDestroyedforC130 = false; ///< a helicopter went this run; never lowered
    bool fighterDestroyed = false;           ///< a fighter went: helicopter chain
    bool c130 = false;                       ///< the timer's C-130 is in play: holds the chains back
    bool c130forc130 = false;                ///< a C-130 chain or the timer's C-130 since the last C-130 went

    Ref<GameObject> fighterEnemyTemplate; ///< the fighter

    // Spawn-rate values: halved by their timers, they shorten the chain waits (see the top).
    float beginnerSpawnRate = 3;    ///< scales the formation chain's 3 s
    float helicopterSpawnRate = 15; ///< scales the helicopter chain's 30 s
    float fighterSpawnRate = 5;     ///< scales the fighter chain's 15 s
    float c130SpawnRate = 45;       ///< scales the C-130 chain's 90 s

    /// Becomes `Instance` unless a live spawn manager already is.
    void awake() override;
    /// Lowers both C-130 flags and starts the six spawn timers and the four rate timers.
    void start() override;
    /// Starts a chain for each raised flag (and the C-130 chain while `c130forc130` is low).
    void update() override;
    /// Points its references at the clone's own children and templates.
    void fields(FieldVisitor& v) override;
    /// The timer operations, by name.
    Operations operations() const override;

    /// The first formation, 3 s on.
    void SpawningofBeginnerEnemyPlanes();
    /// The first helicopter, 30 s on.
    void SpawningofHelicopterEnemy();
    /// The first C-130, 90 s on.
    void Spawningofc130Enemy();
    /// Coins: first after 3..5 whole seconds, then every 20..64 (both drawn once).
    void SpawningofCoins();
    /// An extra life every 120 s.
    void SpawningofLive();
    /// A bullet look every 60 s.
    void SpawningofBulletTypeTemplates();

    /// A random formation at x in [-0.3, 0.3], y in [4.5, 5.5]; nothing while the run is over.
    void SpawnBeginnerEnemyPlaneTemplates();
    /// The helicopter at x in [-0.3, 0.3], y 5.5; nothing while the run is over.
    void SpawnHelicopterEnemyTemplate();
    /// Places the C-130 and raises `c130` and `c130forc130`.
    void Spawnc130EnemyTemplate();
    /// A random coin at x in [-1.8, 1.8], y 5; nothing while the run is over.
    void SpawnCoins();
    /// The extra life at x in [-2, 2], y 5.5; nothing while the run is over.
    void SpawnLive();
    /// A random bullet look at x in [-1.5, 1.5], y in [4.5, 5.5]; nothing while the run is over.
    void SpawnBulletTypeTemplates();

    /// Halves `beginnerSpawnRate` and returns it (no lower bound on the value).
    float BeginnerSpawnRate();
    /// Halves `helicopterSpawnRate` and returns it.
    float HelicopterSpawnRate();
    /// Halves `fighterSpawnRate` and returns it.
    float FighterSpawnRate();
    /// Halves `c130SpawnRate` and returns it.
    float C130SpawnRate();

    /// The formation chain's wait now: 3 s, shrinking with `beginnerSpawnRate`, at least 1 s.
    float formationWait() const;
    /// The fighter chain's wait now: 15 s, shrinking with `fighterSpawnRate`, at least 5 s.
    float fighterWait() const;
    /// The helicopter chain's wait now: 30 s, shrinking with `helicopterSpawnRate`, at least 10 s.
    float helicopterWait() const;
    /// The C-130 chain's wait now: 90 s, shrinking with `c130SpawnRate`, at least 45 s.
    float c130Wait() const;

private:
    Sequence ParentDestroy();
    Sequence InstantiateFighter();
    Sequence InstantiateHelicopter();
    Sequence InstantiateC130();
    /// The fighter and helicopter chains: wait, then clone unless the timer's C-130 is in play.
    Sequence enemyAfter(Ref<GameObject> enemy, float x, float wait);

    /// A random index of `templates`.
    size_t pick(const std::vector<Ref<GameObject>>& templates);
    bool c130InPlay() const { return lastC130_.alive(); }
    bool c130MayCome() const { return helicopterDestroyedforC130 && !c130InPlay(); }
    void placeC130(float x);

    Ref<GameObject> lastC130_; ///< the latest C-130 placed, by the timer or the chain
};

/// Starts the repeating timer `operation` on `owner`: its first delay, then its period, two
/// independent random whole seconds in [180, 300) (the level's difficulty steps).
void invokeRepeatingEveryFewMinutes(Component& owner, std::string_view operation);

/// The root of a beginner formation: reports the formation once all of its planes are gone.
class BeginnerEnemyEmptyParent final : public ComponentOf<BeginnerEnemyEmptyParent> {
public:
    /// Once the root has no child left: raises `parentDestroyed` and destroys the root.
    void DestroyParent();
    /// `DestroyParent`, every frame (also while the run is over).
    void update() override { DestroyParent(); }
    /// The timer operations, by name.
    Operations operations() const override;
};

} // namespace zv
