/*
 * Places enemies and pickups by two routes: named timers set up in start(), and chain sequences
 * that update() starts from flags raised as enemies go. A chain lowers its flag, waits a time that
 * shrinks as the rate timers halve the rate values, then clones the next enemy. The C-130 links
 * the routes: c130 holds back the other three chains, and lastC130_ tells the C-130 chain whether
 * one is still flying.
 */
#include "spawning/spawn_manager.h"

#include "platform/object.h"
#include "platform/random.h"
#include "player/player.h"

#include <algorithm>

namespace zv {

namespace {
/// A chain's wait: its base wait scaled by how far its spawn-rate value has been halved, kept
/// above the floor that keeps the level playable.
struct ChainWait {
    float base;      ///< seconds, while the value stands at its start
    float startRate; ///< the value's construction default
    float floor;     ///< never shorter than this
    // For the fighter, a rate of 5 gives 15 s and 2.5 gives 7.5 s; 1.25 would give 3.75 s, so the
    // floor holds it at 5 s.
    float at(float rate) const { return std::max(floor, base * rate / startRate); }
};
// The middle number must equal the rate's starting value in the header, or the first wait is not
// the base wait. The C-130 chain meets its 45 s floor at the first halving, the others at the
// second: the helicopter goes 30 s, 15 s, then 10 s instead of 7.5 s.
constexpr ChainWait formationChain{3, 3, 1};
constexpr ChainWait fighterChain{15, 5, 5};
constexpr ChainWait helicopterChain{30, 15, 10};
constexpr ChainWait c130Chain{90, 45, 45};
} // namespace

void SpawnManager::awake() { Instance.claim(*this); }

void SpawnManager::start() {
    c130 = false;
    c130forc130 = false;
    SpawningofBeginnerEnemyPlanes();
    SpawningofHelicopterEnemy();
    Spawningofc130Enemy();
    SpawningofCoins();
    SpawningofLive();
    SpawningofBulletTypeTemplates();
    invokeRepeatingEveryFewMinutes(*this, "BeginnerSpawnRate");
    // Helicopter and fighter rates halve together at fixed times, 210 s, 450 s, 690 s and so on,
    // while the other two rates draw their own times.
    invokeRepeating("HelicopterSpawnRate", 210, 240);
    invokeRepeating("FighterSpawnRate", 210, 240);
    invokeRepeatingEveryFewMinutes(*this, "C130SpawnRate");
}

void SpawnManager::update() {
    // Each chain lowers its flag before it waits; otherwise the following updates would keep
    // starting more. A flag holds one event, so two formations emptied between two updates start a
    // single chain.
    if (parentDestroyed) startSequence(ParentDestroy());
    if (helicopterDestroyed) startSequence(InstantiateFighter());
    if (fighterDestroyed) startSequence(InstantiateHelicopter());
    // start() leaves this flag low, so the first update after it starts a C-130 chain beside the
    // 90 s timer.
    if (!c130forc130) startSequence(InstantiateC130());
}

// ---------------------------------------------------------------- timers

void SpawnManager::SpawningofBeginnerEnemyPlanes() { invoke("SpawnBeginnerEnemyPlaneTemplates", 3); }
void SpawnManager::SpawningofHelicopterEnemy() { invoke("SpawnHelicopterEnemyTemplate", 30); }
void SpawnManager::Spawningofc130Enemy() { invoke("Spawnc130EnemyTemplate", 90); }
void SpawnManager::SpawningofCoins() {
    // Separate locals fix the order of the two draws. C++ leaves the order of function arguments
    // open, so drawing inside the call could change what a given seed produces.
    const int first = random().range(3, 6);
    const int period = random().range(20, 65);
    invokeRepeating("SpawnCoins", float(first), float(period));
}
void SpawnManager::SpawningofLive() { invokeRepeating("SpawnLive", 120, 120); }
void SpawnManager::SpawningofBulletTypeTemplates() { invokeRepeating("SpawnBulletTypeTemplates", 60, 60); }

// ---------------------------------------------------------------- timed spawns

void SpawnManager::SpawnBeginnerEnemyPlaneTemplates() {
    if (Player::runIsOver()) return;
    const GameObject& formation = *beginnerEnemyPlaneTemplates[pick(beginnerEnemyPlaneTemplates)];
    const float x = random().range(-0.3f, 0.3f);
    const float y = random().range(4.5f, 5.5f);
    instantiate(formation, {x, y, 0});
}

void SpawnManager::SpawnHelicopterEnemyTemplate() {
    if (Player::runIsOver()) return;
    const float x = random().range(-0.3f, 0.3f);
    instantiate(*helicopterEnemyTemplate, {x, 5.5f, 0});
}

void SpawnManager::Spawnc130EnemyTemplate() {
    // Drawn before the run check, so this timer uses up a random number even when it places
    // nothing; moving the line would shift later draws.
    const float x = random().range(-0.3f, 0.3f);
    if (Player::runIsOver()) return;
    // c130 holds the other chains back, and c130forc130 keeps update() from starting a C-130 chain
    // while it stays raised.
    c130 = true;
    c130forc130 = true;
    placeC130(x);
}

void SpawnManager::SpawnCoins() {
    if (Player::runIsOver()) return;
    const GameObject& coin = *coinTemplates[pick(coinTemplates)];
    const float x = random().range(-1.8f, 1.8f);
    instantiate(coin, {x, 5, 0});
}

void SpawnManager::SpawnLive() {
    if (Player::runIsOver()) return;
    const float x = random().range(-2.0f, 2.0f);
    instantiate(*liveTemplate, {x, 5.5f, 0});
}

void SpawnManager::SpawnBulletTypeTemplates() {
    if (Player::runIsOver()) return;
    const GameObject& look = *bulletTypesTemplates[pick(bulletTypesTemplates)];
    const float x = random().range(-1.5f, 1.5f);
    const float y = random().range(4.5f, 5.5f);
    instantiate(look, {x, y, 0});
}

// ---------------------------------------------------------------- difficulty

float SpawnManager::BeginnerSpawnRate() { return beginnerSpawnRate /= 2; }
float SpawnManager::HelicopterSpawnRate() { return helicopterSpawnRate /= 2; }
float SpawnManager::FighterSpawnRate() { return fighterSpawnRate /= 2; }
float SpawnManager::C130SpawnRate() { return c130SpawnRate /= 2; }

// The chains read their wait once, when they begin, so a halving during a wait shortens only later
// ones.
float SpawnManager::formationWait() const { return formationChain.at(beginnerSpawnRate); }
float SpawnManager::fighterWait() const { return fighterChain.at(fighterSpawnRate); }
float SpawnManager::helicopterWait() const { return helicopterChain.at(helicopterSpawnRate); }
float SpawnManager::c130Wait() const { return c130Chain.at(c130SpawnRate); }

// ---------------------------------------------------------------- chains

Sequence SpawnManager::ParentDestroy() {
    // Formation and position are settled before the wait and kept in the sequence's own frame, so
    // later draws cannot change them.
    const Ref<GameObject> chosen = beginnerEnemyPlaneTemplates[pick(beginnerEnemyPlaneTemplates)];
    const float x = random().range(-0.3f, 0.3f);
    const float y = random().range(4.5f, 5.5f);
    parentDestroyed = false;
    co_await seconds(formationWait());
    // A C-130 flying at this moment ends the chain for good. One that the timer places between
    // this test and the next frame only delays the clone until c130 is lowered.
    if (c130) co_return;
    co_await until([this] { return !c130; }); // first tested in the next frame
    instantiate(*chosen, {x, y, 0});
}

// An ordinary function, not a coroutine: the draw and the lowered flag happen during the call, and
// only the waiting part is left to the returned sequence.
Sequence SpawnManager::InstantiateFighter() {
    const float x = random().range(-0.3f, 0.3f);
    helicopterDestroyed = false;
    return enemyAfter(fighterEnemyTemplate, x, fighterWait());
}

Sequence SpawnManager::InstantiateHelicopter() {
    const float x = random().range(-0.3f, 0.3f);
    fighterDestroyed = false;
    return enemyAfter(helicopterEnemyTemplate, x, helicopterWait());
}

// The reference is taken by value because a coroutine copies its parameters into its frame; a C++
// reference could dangle by the time the wait ends.
Sequence SpawnManager::enemyAfter(Ref<GameObject> enemy, float x, float wait) {
    co_await seconds(wait);
    if (c130) co_return;
    co_await until([this] { return !c130; }); // first tested in the next frame
    instantiate(*enemy, {x, 5.5f, 0});
}

Sequence SpawnManager::InstantiateC130() {
    const float x = random().range(-0.3f, 0.3f);
    // Stays raised even when the chain ends without a clone, so no new chain starts until
    // something lowers it again.
    c130forc130 = true;
    co_await seconds(c130Wait());
    if (c130InPlay()) co_return;
    // With no helicopter destroyed yet, the chain stays here past its wait and places the C-130
    // once one has been. It leaves c130 alone, so a C-130 from this chain does not hold back the
    // others.
    co_await until([this] { return c130MayCome(); });
    placeC130(x);
}

// ---------------------------------------------------------------- helpers

void invokeRepeatingEveryFewMinutes(Component& owner, std::string_view operation) {
    // Whole seconds from 180 to 299. A first delay of 200 and a period of 250 fire at 200 s, 450 s
    // and 700 s.
    const int first = owner.random().range(180, 300);
    const int period = owner.random().range(180, 300);
    owner.invokeRepeating(operation, float(first), float(period));
}

// Both the timer and the chain must place through here, since c130InPlay() knows only the C-130
// stored last.
void SpawnManager::placeC130(float x) { lastC130_ = instantiate(*c130EnemyTemplate, {x, 5.5f, 0}); }

// The upper bound is excluded, so three templates give 0, 1 or 2. The list must not be empty:
// callers index with the result unchecked.
size_t SpawnManager::pick(const std::vector<Ref<GameObject>>& templates) {
    return size_t(random().range(0, int(templates.size())));
}

void SpawnManager::fields(FieldVisitor& v) {
    v("beginnerEnemyPlaneTemplates", beginnerEnemyPlaneTemplates)("helicopterEnemyTemplate",
                                                                  helicopterEnemyTemplate);
    v("c130EnemyTemplate", c130EnemyTemplate)("coinTemplates", coinTemplates)("fireTemplates", fireTemplates);
    v("liveTemplate", liveTemplate)("bulletTypesTemplates", bulletTypesTemplates);
    v("parentDestroyed", parentDestroyed)("helicopterDestroyed", helicopterDestroyed);
    v("helicopterDestroyedforC130", helicopterDestroyedforC130)("fighterDestroyed", fighterDestroyed);
    v("c130", c130)("c130forc130", c130forc130)("fighterEnemyTemplate", fighterEnemyTemplate);
    v("beginnerSpawnRate", beginnerSpawnRate)("helicopterSpawnRate", helicopterSpawnRate);
    v("fighterSpawnRate", fighterSpawnRate)("c130SpawnRate", c130SpawnRate)("lastC130", lastC130_);
}

Operations SpawnManager::operations() const {
    // Timers name their operations in strings the compiler cannot check, so a renamed method needs
    // its string changed too. The table is static so that it outlives the call.
    static const Operation ops[] = {
        ZV_OP(SpawnManager, SpawningofBeginnerEnemyPlanes),
        ZV_OP(SpawnManager, SpawningofHelicopterEnemy),
        ZV_OP(SpawnManager, Spawningofc130Enemy),
        ZV_OP(SpawnManager, SpawningofCoins),
        ZV_OP(SpawnManager, SpawningofLive),
        ZV_OP(SpawnManager, SpawningofBulletTypeTemplates),
        ZV_OP(SpawnManager, SpawnBeginnerEnemyPlaneTemplates),
        ZV_OP(SpawnManager, SpawnHelicopterEnemyTemplate),
        ZV_OP(SpawnManager, Spawnc130EnemyTemplate),
        ZV_OP(SpawnManager, SpawnCoins),
        ZV_OP(SpawnManager, SpawnLive),
        ZV_OP(SpawnManager, SpawnBulletTypeTemplates),
        ZV_OP(SpawnManager, BeginnerSpawnRate),
        ZV_OP(SpawnManager, HelicopterSpawnRate),
        ZV_OP(SpawnManager, FighterSpawnRate),
        ZV_OP(SpawnManager, C130SpawnRate),
    };
    return ops;
}

// ---------------------------------------------------------------- formation root

void BeginnerEnemyEmptyParent::DestroyParent() {
    if (transform().childCount() != 0) return;
    // With no live spawn manager the root is still destroyed, but no further wave is requested.
    if (SpawnManager* spawner = SpawnManager::Instance.get()) spawner->parentDestroyed = true;
    destroy(object());
}

Operations BeginnerEnemyEmptyParent::operations() const {
    static const Operation ops[] = {ZV_OP(BeginnerEnemyEmptyParent, DestroyParent)};
    return ops;
}

} // namespace zv
