// A seeded ten-minute autoplay run of the level, as the headless runner plays it: how many
// simulated seconds go by per wall-clock second, and the process's peak memory afterwards.

#include "app/headless/autoplay.h"
#include "scenes/scenes.h"
#include "testing/harness.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

constexpr double runSeconds = 600;

void BM_AutoplayTenMinutes(benchmark::State& state) {
    double simulated = 0;
    for (auto _ : state) {
        zv::HarnessOptions options;
        options.seed = 1;
        zv::Harness h{zv::scenes::registerAll, "Level", options};
        zv::app::Autoplay bot;
        const int frames = int(runSeconds / h.frameTime);
        for (int i = 0; i < frames; ++i) {
            bot.beforeFrame(h.world());
            h.world().step(h.frameTime);
        }
        simulated += runSeconds;
        benchmark::DoNotOptimize(h.world().objectCount());
    }
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}
BENCHMARK(BM_AutoplayTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
