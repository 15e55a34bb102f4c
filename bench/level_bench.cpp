// Per-frame cost of a level full of bullets: 2,000 active pooled ring bullets and 200 straight
// enemy bullets with their contacts against the aircraft, run through the real level scene, against
// the same moves and overlap tests done by a tight loop over plain arrays. The ratio of the two is
// what the engine's objects, components and broadphase cost on top of the bare arithmetic.
#include "platform/object.h"
#include "platform/physics2d.h"
#include "platform/widgets.h"
#include "player/player.h"
#include "projectiles/bullet.h"
#include "projectiles/bullet_pool.h"
#include "projectiles/bullets1.h"
#include "scenes/level_parts.h"
#include "scenes/scenes.h"
#include "testing/harness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {
using namespace zv;

constexpr int pooledBullets = 2000; ///< 1,000 in each pool
constexpr int straightBullets = 200;
constexpr int framesPerVolley = 60; ///< one second: no bullet runs out of its life or the play area
constexpr double frameTime = 1.0 / 60.0;

void quietLevel(World& w) {
    w.registerScene("Main Menu", 1, [](World& m) { m.create("Main Menu"); });
    w.registerScene("Level", 2, scenes::levelWithoutEnemies);
}

/// A level with the bullets placed; `volley()` puts every bullet back at a start and takes any
/// idle one from its pool again.
struct BusyLevel {
    Harness h{quietLevel, "Level"};
    std::vector<GameObject*> straight;
    Random layout{7};

    BusyLevel() {
        BulletPool& pool = *BulletPool::SharedInstance;
        pool.amountToPool1 = pooledBullets / 2;
        pool.amountToPool2 = pooledBullets / 2;
        for (int i = 0; i < straightBullets; ++i) {
            GameObject& b = h.world().create("Straight");
            b.setTag("FighterEnemysBullet");
            b.add<FighterEnemyBullet>();
            auto& box = b.add<BoxCollider2D>();
            box.size = {0.14f, 0.22f};
            box.layer = scenes::levelLayers::enemyBullet;
            box.mask = scenes::levelLayers::enemyBulletMask;
            straight.push_back(&b);
        }
        h.step(); // fills the pools
        volley();
    }

    void volley() {
        Player& p = *Player::Instance;
        p.isRespawning = true; // contacts are delivered and handled, but nobody dies mid-measure
        p.playerHealth->get<Slider>()->setValue(100);
        BulletPool& pool = *BulletPool::SharedInstance;
        for (auto* list : {&pool.pooledObjects1, &pool.pooledObjects2})
            for (Ref<GameObject>& r : *list) {
                GameObject& b = *r;
                b.transform().setPosition({layout.range(-2.5f, 2.5f), layout.range(-4.0f, 4.0f), 0});
                b.setActive(true); // those whose 2.5 s ran out are taken again, as a ring would
                const float a = layout.range(0.0f, 6.2831853f);
                b.get<Bullets1>()->SetMoveDirection({std::sin(a), std::cos(a)});
            }
        for (GameObject* b : straight)
            b->transform().setPosition({layout.range(-2.5f, 2.5f), layout.range(0.0f, 5.0f), 0});
    }
    void frames(int n) { h.step(n); }
};

/// The same bullets as bare arrays: move, then test each against the aircraft's box, noting
/// which overlaps are new this frame.
struct ArrayLevel {
    struct Shot {
        float x, y, dx, dy;
        bool touching;
    };
    std::vector<Shot> shots;
    Random layout{7};
    float planeX = 0, planeY = -3, planeHalf = 0.35f;
    int enters = 0;

    ArrayLevel() {
        shots.resize(pooledBullets + straightBullets);
        volley();
    }
    void volley() {
        for (int i = 0; i < pooledBullets; ++i) {
            Shot& s = shots[size_t(i)];
            s.x = layout.range(-2.5f, 2.5f);
            s.y = layout.range(-4.0f, 4.0f);
            const float a = layout.range(0.0f, 6.2831853f);
            s.dx = std::sin(a) * 3.5f;
            s.dy = std::cos(a) * 3.5f;
            s.touching = false;
        }
        for (int i = pooledBullets; i < pooledBullets + straightBullets; ++i)
            shots[size_t(i)] = {layout.range(-2.5f, 2.5f), layout.range(0.0f, 5.0f), 0, -5, false};
    }
    void frames(int n) {
        const float dt = float(frameTime);
        for (int f = 0; f < n; ++f) {
            for (Shot& s : shots) {
                s.x += s.dx * dt;
                s.y += s.dy * dt;
            }
            for (Shot& s : shots) {
                const bool now = std::fabs(s.x - planeX) <= planeHalf + 0.07f &&
                                 std::fabs(s.y - planeY) <= planeHalf + 0.11f;
                enters += now && !s.touching;
                s.touching = now;
            }
            benchmark::DoNotOptimize(shots.data());
        }
    }
};

template <class Level> void runFrames(benchmark::State& state) {
    Level level;
    for (auto _ : state) {
        level.volley();
        level.frames(framesPerVolley);
    }
    state.SetItemsProcessed(state.iterations() * framesPerVolley);
    state.counters["us_per_frame"] =
        benchmark::Counter(double(state.iterations()) * framesPerVolley * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LevelFrameWithBullets(benchmark::State& state) { runFrames<BusyLevel>(state); }
void BM_ArrayFrameWithBullets(benchmark::State& state) { runFrames<ArrayLevel>(state); }

/// Both in one run, alternating, so the ratio is taken under the same machine load.
void BM_LevelVersusArrayRatio(benchmark::State& state) {
    BusyLevel level;
    ArrayLevel array;
    using Clock = std::chrono::steady_clock;
    double levelSeconds = 0, arraySeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        level.volley();
        level.frames(framesPerVolley);
        auto t1 = Clock::now();
        array.volley();
        array.frames(framesPerVolley);
        auto t2 = Clock::now();
        levelSeconds += std::chrono::duration<double>(t1 - t0).count();
        arraySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double frames = double(state.iterations()) * framesPerVolley;
    state.counters["level_us"] = levelSeconds / frames * 1e6;
    state.counters["array_us"] = arraySeconds / frames * 1e6;
    state.counters["ratio"] = levelSeconds / arraySeconds;
}

} // namespace

BENCHMARK(BM_LevelFrameWithBullets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayFrameWithBullets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelVersusArrayRatio)->Unit(benchmark::kMillisecond);
