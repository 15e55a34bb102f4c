// Frame time of the software renderer at 360 x 640 drawing a busy level: the scrolling background,
// the level's play screen with all its labels, 60 aircraft and 500 bullets. Reported as frames per
// second ("fps"). Run: zelvora_bench --benchmark_filter=Render
#include "app/window/offscreen_renderer.h"
#include "platform/object.h"
#include "scenes/scenes.h"
#include "testing/harness.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace zv;

// Both tables are indexed by i % 5 in crowd, which gives index 3 the large size, so the C-130 has
// to stay fourth in this one.
const char* const kAircraft[] = {"enemy_beginner", "enemy_fighter", "enemy_helicopter", "enemy_c130", "coin"};
const char* const kBullets[] = {"bullet_fire", "bullet_arrow", "bullet_diamond", "bullet_beginner",
                                "bullet_ring"};

// The level a few seconds in, crowded with extra sprites; `turned` rotates every other one.
void crowd(World& w, bool turned) {
    // Ten columns by six rows; the integer division i / 10 gives the row. For example i = 37 is
    // column 7 of row 3, at x = -2.5 + 7 * 0.55 = 1.35 and y = -4 + 3 * 1.5 = 0.5.
    for (int i = 0; i < 60; ++i) {
        GameObject& o = w.create("Extra" + std::to_string(i));
        o.transform().setPosition({-2.5f + float(i % 10) * 0.55f, -4 + float(i / 10) * 1.5f, 0});
        if (turned && i % 2) o.transform().setEulerAngles({0, 0, 180});
        auto& r = o.add<SpriteRenderer>();
        r.sprite.name = kAircraft[i % 5];
        r.size = i % 5 == 3 ? Vec2{2.2f, 2} : Vec2{0.8f, 0.8f};
        r.sortingOrder = 6;
    }
    // Twenty-five columns by twenty rows, from (-2.7, -4.8) for the first bullet to (2.58, 4.32)
    // for the last.
    for (int i = 0; i < 500; ++i) {
        GameObject& o = w.create("Bullet" + std::to_string(i));
        o.transform().setPosition({-2.7f + float(i % 25) * 0.22f, -4.8f + float(i / 25) * 0.48f, 0});
        // Odd bullets get varied angles, wrapped at a full turn: i = 53 gives 371 % 360 = 11
        // degrees.
        if (turned && i % 2) o.transform().setEulerAngles({0, 0, float(i * 7 % 360)});
        auto& r = o.add<SpriteRenderer>();
        r.sprite.name = kBullets[i % 5];
        r.size = {0.14f, 0.24f};
        r.sortingOrder = 8;
    }
}

void renderBusyLevel(benchmark::State& state, bool turned, bool crowded = true) {
    // SDL reads this variable when its video part starts, so it has to be set before SDL_Init. The
    // dummy driver needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO);
    Harness h{scenes::registerAll, "Level"};
    auto renderer = app::makeOffscreen(360, 640);
    if (!renderer) {
        state.SkipWithError("no software renderer");
        return;
    }
    h.world().setRenderer(renderer);
    h.stepSeconds(3);
    if (crowded) crowd(h.world(), turned);
    h.step();
    // The world is not stepped inside the loop: each iteration draws the same state, so the time
    // holds drawing and no game logic.
    for (auto _ : state) renderer->render(h.world());
    // kIsRate divides the count by the measured seconds: 120 iterations in 2 s report 60.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sprites"] = double(renderer->stats().sprites);
    state.counters["texts"] = double(renderer->stats().texts);
}

// The parts on their own: only the background mesh, or only the 560 sprites on black.
void renderPart(benchmark::State& state, bool background) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO);
    // The setup function creates the one part directly instead of registering the level's scenes,
    // so labels and enemies do not mix into its time.
    Harness h{[background](World& w) {
        if (background) {
            auto& m = w.create("Background").add<MeshRenderer>();
            m.material.texture = "map_0";
            m.size = {6, 10};
        } else {
            crowd(w, false);
        }
    }};
    auto renderer = app::makeOffscreen(360, 640);
    h.world().setRenderer(renderer);
    h.step();
    for (auto _ : state) renderer->render(h.world());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderBackgroundOnly(benchmark::State& state) { renderPart(state, true); }
void BM_RenderSpritesOnly(benchmark::State& state) { renderPart(state, false); }
BENCHMARK(BM_RenderBackgroundOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSpritesOnly)->Unit(benchmark::kMillisecond);

void BM_RenderBusyLevel(benchmark::State& state) { renderBusyLevel(state, false); }
void BM_RenderPlainLevel(benchmark::State& state) { renderBusyLevel(state, false, false); }
BENCHMARK(BM_RenderPlainLevel)->Unit(benchmark::kMillisecond);
void BM_RenderBusyLevelTurned(benchmark::State& state) { renderBusyLevel(state, true); }

// UseRealTime makes these two, and their fps, count wall-clock time; the registrations above go by
// the CPU time of the benchmark's thread.
BENCHMARK(BM_RenderBusyLevel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderBusyLevelTurned)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
