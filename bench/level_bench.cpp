// Per-frame cost of a level full of bullets: pooled ring bullets and straight enemy bullets (ten
// to one) with their contacts against the aircraft, run through the real level scene, against the
// same moves and overlap tests done by two references over plain arrays: a tight loop over an
// array of small structs, and a structure of arrays in passes the compiler vectorises (move, cull,
// overlap), the nearer of the two to what the machine can do. The ratios are what the engine's
// objects, components and broadphase cost on top of the bare arithmetic. Every bullet is active in
// every measured frame; the benchmark stops with an error if one is not. Only the frames are
// measured, on every side: putting the bullets back for the next volley is not.
//
//     <release build>/bin/zelvora_bench --benchmark_filter=Ratio
//     bench/ratio_instructions.sh <release build>/bin/zelvora_bench    (the same in instructions)
//
// The engine's loops over flight rows run at the widest lanes the processor has (AVX2's eight,
// SSE2's four); ZV_BENCH_LANES=4 (or 1) in the environment runs them narrower, to compare.
#include "platform/object.h"
#include "platform/physics2d.h"
#include "platform/row_lanes.h"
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
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {
using namespace zv;

/// The lane width asked for in ZV_BENCH_LANES (1, 4 or 8), if any.
const bool lanesChosen = [] {
    const char* asked = std::getenv("ZV_BENCH_LANES");
    if (!asked) return false;
    const int width = std::atoi(asked);
    zv::useLanes(width >= 8 ? zv::LaneWidth::eight : width >= 4 ? zv::LaneWidth::four : zv::LaneWidth::one);
    return true;
}();

constexpr int framesPerVolley = 60; ///< one second: no bullet runs out of its life or the play area
constexpr double frameTime = 1.0 / 60.0;

/// How a number of bullets splits: one straight bullet to ten pooled ones (2,200: 2,000 and 200).
struct BulletCount {
    int total;
    int straight() const { return total / 11; }
    int pooled() const { return total - straight(); }
};

void quietLevel(World& w) {
    w.registerScene("Main Menu", 1, [](World& m) { m.create("Main Menu"); });
    w.registerScene("Level", 2, scenes::levelWithoutEnemies);
}

/// A level with the bullets placed; `volley()` puts every bullet back at a start and takes any
/// idle one from its pool again.
struct BusyLevel {
    Harness h{quietLevel, "Level"};
    BulletCount count;
    std::vector<Ref<GameObject>> straight;
    Random layout{7};

    explicit BusyLevel(BulletCount n) : count(n) {
        BulletPool& pool = *BulletPool::SharedInstance;
        pool.amountToPool1 = count.pooled() / 2;
        pool.amountToPool2 = count.pooled() - count.pooled() / 2;
        for (int i = 0; i < count.straight(); ++i) {
            GameObject& b = h.world().create("Straight");
            b.setTag("FighterEnemysBullet");
            b.add<FighterEnemyBullet>();
            auto& box = b.add<BoxCollider2D>();
            box.setSize({0.14f, 0.22f});
            box.setLayer(scenes::levelLayers::enemyBullet);
            box.setMask(scenes::levelLayers::enemyBulletMask);
            straight.emplace_back(b);
        }
        h.step(); // fills the pools
        volley();
    }

    /// Bullets active now. None comes back by itself within a volley once it went, so a full count
    /// after a volley's last frame means a full count in every frame of it.
    int activeBullets() const {
        int active = 0;
        const BulletPool& pool = *BulletPool::SharedInstance;
        for (const auto* list : {&pool.pooledObjects1, &pool.pooledObjects2})
            for (const Ref<GameObject>& r : *list) active += r && r->activeInHierarchy();
        for (const Ref<GameObject>& r : straight) active += r && r->activeInHierarchy();
        return active;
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
                // Taken from the pool again, as a ring would: its 2.5 s start afresh, so it stays
                // out for the whole volley.
                b.setActive(false);
                b.setActive(true);
                const float a = layout.range(0.0f, 6.2831853f);
                b.get<Bullets1>()->SetMoveDirection({std::sin(a), std::cos(a)});
            }
        for (const Ref<GameObject>& b : straight) // a second's fall later still above the bottom edge
            b->transform().setPosition({layout.range(-2.5f, 2.5f), layout.range(0.5f, 5.0f), 0});
    }
    [[gnu::noinline]] void frames(int n) { h.step(n); }
};

/// The same bullets as bare arrays: move, then test each against the aircraft's box, noting
/// which overlaps are new this frame.
struct ArrayLevel {
    struct Shot {
        float x, y, dx, dy;
        bool touching;
    };
    BulletCount count;
    std::vector<Shot> shots;
    Random layout{7};
    float planeX = 0, planeY = -3, planeHalf = 0.35f;
    int enters = 0;

    explicit ArrayLevel(BulletCount n) : count(n) {
        shots.resize(size_t(count.total));
        volley();
    }
    int activeBullets() const { return int(shots.size()); }
    void volley() {
        for (int i = 0; i < count.pooled(); ++i) {
            Shot& s = shots[size_t(i)];
            s.x = layout.range(-2.5f, 2.5f);
            s.y = layout.range(-4.0f, 4.0f);
            const float a = layout.range(0.0f, 6.2831853f);
            s.dx = std::sin(a) * 3.5f;
            s.dy = std::cos(a) * 3.5f;
            s.touching = false;
        }
        for (int i = count.pooled(); i < count.total; ++i)
            shots[size_t(i)] = {layout.range(-2.5f, 2.5f), layout.range(0.5f, 5.0f), 0, -5, false};
    }
    [[gnu::noinline]] void frames(int n) {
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

/// The same bullets as a structure of arrays, each pass one loop the compiler vectorises: move,
/// cull (a straight bullet below the play area's bottom edge is let go, as the level's are), then
/// the overlap with the aircraft's box, noting which overlaps are new this frame.
struct VectorLevel {
    BulletCount count;
    std::vector<float> x, y, dx, dy, floor, halfX, halfY;
    std::vector<uint8_t> touching, live;
    Random layout{7};
    float planeX = 0, planeY = -3, planeHalf = 0.35f;
    int enters = 0;

    explicit VectorLevel(BulletCount n) : count(n) {
        for (auto* v : {&x, &y, &dx, &dy, &floor, &halfX, &halfY}) v->resize(size_t(count.total));
        touching.resize(size_t(count.total));
        live.resize(size_t(count.total));
        volley();
    }
    int activeBullets() const {
        int active = 0;
        for (uint8_t l : live) active += l;
        return active;
    }
    void volley() {
        for (int i = 0; i < count.total; ++i) {
            const size_t k = size_t(i);
            if (i < count.pooled()) {
                x[k] = layout.range(-2.5f, 2.5f);
                y[k] = layout.range(-4.0f, 4.0f);
                const float a = layout.range(0.0f, 6.2831853f);
                dx[k] = std::sin(a) * 3.5f;
                dy[k] = std::cos(a) * 3.5f;
                floor[k] = -std::numeric_limits<float>::infinity(); // leaves by its timer
            } else {
                x[k] = layout.range(-2.5f, 2.5f);
                y[k] = layout.range(0.5f, 5.0f);
                dx[k] = 0;
                dy[k] = -5;
                floor[k] = -5;
            }
            halfX[k] = planeHalf + 0.07f;
            halfY[k] = planeHalf + 0.11f;
            touching[k] = 0;
            live[k] = 1;
        }
    }
    [[gnu::noinline]] void frames(int n) {
        const float dt = float(frameTime);
        const size_t total = x.size();
        float* __restrict px = x.data();
        float* __restrict py = y.data();
        const float* __restrict vx = dx.data();
        const float* __restrict vy = dy.data();
        const float* __restrict low = floor.data();
        const float* __restrict hx = halfX.data();
        const float* __restrict hy = halfY.data();
        uint8_t* __restrict touch = touching.data();
        uint8_t* __restrict alive = live.data();
        for (int f = 0; f < n; ++f) {
            for (size_t i = 0; i < total; ++i) {
                px[i] += vx[i] * dt;
                py[i] += vy[i] * dt;
            }
            for (size_t i = 0; i < total; ++i)
                alive[i] &= uint8_t(py[i] >= low[i]);
            int entered = 0;
            for (size_t i = 0; i < total; ++i) {
                const uint8_t now = uint8_t(alive[i] & (std::fabs(px[i] - planeX) <= hx[i]) &
                                            (std::fabs(py[i] - planeY) <= hy[i]));
                entered += now & ~touch[i] & 1;
                touch[i] = now;
            }
            enters += entered;
            benchmark::DoNotOptimize(px);
            benchmark::DoNotOptimize(alive);
        }
    }
};

/// Stops the benchmark with an error unless every bullet is active.
template <class Level> bool allActive(benchmark::State& state, const Level& level) {
    if (level.activeBullets() == level.count.total) return true;
    state.SkipWithError(("only " + std::to_string(level.activeBullets()) + " of " +
                         std::to_string(level.count.total) + " bullets were active")
                            .c_str());
    return false;
}

template <class Level> void runFrames(benchmark::State& state) {
    Level level(BulletCount{int(state.range(0))});
    for (auto _ : state) {
        state.PauseTiming(); // the frames are measured, not the bullets put back for them
        level.volley();
        state.ResumeTiming();
        level.frames(framesPerVolley);
        if (!allActive(state, level)) break;
    }
    state.SetItemsProcessed(state.iterations() * framesPerVolley);
    state.counters["bullets"] = double(level.count.total);
    state.counters["us_per_frame"] =
        benchmark::Counter(double(state.iterations()) * framesPerVolley * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LevelFrameWithBullets(benchmark::State& state) { runFrames<BusyLevel>(state); }
void BM_ArrayFrameWithBullets(benchmark::State& state) { runFrames<ArrayLevel>(state); }
void BM_VectorFrameWithBullets(benchmark::State& state) { runFrames<VectorLevel>(state); }

/// The seconds `level`'s frames of one volley take; the volley before them is not counted.
template <class Level> double timedVolley(Level& level) {
    using Clock = std::chrono::steady_clock;
    level.volley();
    const auto t0 = Clock::now();
    level.frames(framesPerVolley);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

/// The three in one run, alternating, so the ratios are taken under the same machine load.
void BM_LevelVersusArrayRatio(benchmark::State& state) {
    const BulletCount count{int(state.range(0))};
    BusyLevel level(count);
    ArrayLevel array(count);
    VectorLevel vector(count);
    double levelSeconds = 0, arraySeconds = 0, vectorSeconds = 0;
    for (auto _ : state) {
        levelSeconds += timedVolley(level);
        arraySeconds += timedVolley(array);
        vectorSeconds += timedVolley(vector);
        if (!allActive(state, level) || !allActive(state, vector)) break;
    }
    const double frames = double(state.iterations()) * framesPerVolley;
    state.counters["bullets"] = double(count.total);
    state.counters["level_us"] = levelSeconds / frames * 1e6;
    state.counters["array_us"] = arraySeconds / frames * 1e6;
    state.counters["vector_us"] = vectorSeconds / frames * 1e6;
    state.counters["ratio"] = levelSeconds / arraySeconds;
    state.counters["ratio_vector"] = levelSeconds / vectorSeconds;
}

} // namespace

BENCHMARK(BM_LevelFrameWithBullets)->Arg(2200)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayFrameWithBullets)->Arg(2200)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorFrameWithBullets)->Arg(2200)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelVersusArrayRatio)->Arg(2200)->Arg(10000)->Unit(benchmark::kMillisecond);
