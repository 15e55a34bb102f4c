// How long the menus' scenes take to build (a scene change builds the next scene at the end of
// the frame that asks for it, so this is the wait behind the loading panel) and what a frame of
// the main menu and of the shop costs.
#include "scenes/scenes.h"
#include "testing/harness.h"

#include <benchmark/benchmark.h>

namespace {
using namespace zv;

void buildScene(benchmark::State& state, const char* scene) {
    Harness h{scenes::registerAll, "Splash"};
    for (auto _ : state) h.world().loadSceneNow(scene);
}

void frames(benchmark::State& state, const char* scene) {
    Harness h{scenes::registerAll, scene};
    h.stepSeconds(1); // started, the demonstration plane firing
    for (auto _ : state) h.step();
}
} // namespace

BENCHMARK_CAPTURE(buildScene, Splash, "Splash")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(buildScene, MainMenu, "Main Menu")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(buildScene, Shop, "Shop")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(buildScene, Level, "Level")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frames, MainMenu, "Main Menu")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frames, Shop, "Shop")->Unit(benchmark::kMicrosecond);
