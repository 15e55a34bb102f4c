// The backend client's cost to the game: a level frame while a request hangs at a stalled service
// (it should cost what a frame without one costs), and the round trip of a score submission to the
// game's own service, from the call to its handler on the main thread.
#include "online/backend_manager.h"
#include "platform/paths.h"
#include "scenes/level_parts.h"
#include "server/service/backend_service.h"
#include "services/backend_client.h"
#include "testing/harness.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {
using namespace zv;

/// Holds every exchange until it is opened.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

/// The level without enemies, its device talking to `address` through `transport`.
Harness levelWith(const std::string& address, BackendTransport transport) {
    return Harness(
        [&](World& w) {
            auto& device = static_cast<HeadlessDevice&>(w.device());
            device.backendClient =
                std::make_shared<BackendClient>(address, device.postToMainThread, transport);
            w.registerScene("Level", 2, scenes::levelWithoutEnemies);
        },
        "Level");
}

void BM_OnlineLevelFrame(benchmark::State& state) {
    const bool stalled = state.range(0) != 0;
    auto gate = std::make_shared<Gate>();
    BackendTransport never = [gate](const BackendExchange&) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->open; });
        return BackendAnswer{0, {}, "closed"};
    };
    Harness h = levelWith("http://127.0.0.1:9", never);
    h.step();
    if (stalled) BackendManager::instance->Login(); // hangs at the gate for the whole measurement
    for (auto _ : state) h.step();
    gate->release();
    state.SetLabel(stalled ? "a login hangs at a stalled service" : "nothing in flight");
}
BENCHMARK(BM_OnlineLevelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OnlineScoreRoundTrip(benchmark::State& state) {
    const std::string folder = makeTempDir("zelvora-bench-online");
    server::ServiceOptions options;
    options.port = 0;
    options.databasePath = folder + "/backend.db";
    options.threads = 2;
    options.logSink = [](std::string_view) {};
    server::BackendService service;
    const std::string address = "http://127.0.0.1:" + std::to_string(service.start(options));
    {
        Harness h = levelWith(address, {});
        BackendManager& manager = *BackendManager::instance;
        manager.Login();
        h.device().waitForAnswers();
        h.step(3);
        int score = 0;
        for (auto _ : state) {
            manager.SendLeaderboard(++score);
            h.device().waitForAnswers();
            h.step(); // the handler runs here
        }
    }
    service.stop();
    std::filesystem::remove_all(folder);
    state.SetLabel("SendLeaderboard to OnLeaderboardUpdate, the game's own service on loopback");
}
BENCHMARK(BM_OnlineScoreRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
