// Recordings: how fast a recorded run verifies (simulated seconds per wall second), and how big a
// recording grows per simulated minute, for a bot steering all the time and for an idle run.

#include "app/headless/runner.h"
#include "platform/paths.h"
#include "scenes/scenes.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

constexpr double runSeconds = 600;

zv::app::HeadlessResult runLevel(const zv::app::HeadlessOptions& options) {
    return zv::app::runHeadless(options,
                                zv::app::SceneSet{zv::scenes::registerAllWith, zv::scenes::firstScene});
}

/// A ten-minute seeded run of the level recorded into a temporary folder, removed afterwards.
struct RecordedRun {
    std::string dir = zv::makeTempDir("zelvora-replay-bench");
    std::string file = dir + "/run.zvr";
    bool ok = false;
    explicit RecordedRun(bool autoplay) {
        zv::app::HeadlessOptions o;
        o.scene = "Level";
        o.seconds = runSeconds;
        o.autoplay = autoplay;
        o.dataDir = dir + "/data";
        o.recordPath = file;
        ok = runLevel(o).status == 0;
    }
    ~RecordedRun() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

void BM_VerifyTenMinuteReplay(benchmark::State& state) {
    RecordedRun run(true);
    if (!run.ok) {
        state.SkipWithError("the run could not be recorded");
        return;
    }
    zv::app::HeadlessOptions o;
    o.replayPath = run.file;
    o.verifyReplay = true;
    double simulated = 0;
    for (auto _ : state) {
        zv::app::HeadlessResult r = runLevel(o);
        if (r.status != 0) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        simulated += runSeconds;
    }
    state.counters["sim_s_per_wall_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyTenMinuteReplay)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RecordingSize(benchmark::State& state) {
    const bool autoplay = state.range(0) != 0;
    double bytes = 0;
    for (auto _ : state) {
        RecordedRun run(autoplay);
        if (!run.ok) {
            state.SkipWithError("the run could not be recorded");
            return;
        }
        bytes = double(std::filesystem::file_size(run.file));
    }
    state.counters["bytes_per_sim_minute"] = bytes / (runSeconds / 60);
    state.SetLabel(autoplay ? "bot steering" : "idle");
}
BENCHMARK(BM_RecordingSize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
