// What a frame of the engine costs with many busy objects, and what the store's save costs.
//
//     ninja -C <release build> zelvora_bench && <release build>/bin/zelvora_bench --benchmark_filter=Engine
#include "platform/paths.h"
#include "platform/physics2d.h"
#include "services/prefs.h"
#include "testing/harness.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

using namespace zv;

namespace {

/// A busy object: moves every frame (so overlaps start and end), runs a repeating timer and
/// counts the contacts it gets.
class Busy final : public ComponentOf<Busy> {
public:
    float homeX = 0;
    float phase = 0;
    int ticks = 0;
    static inline long contacts = 0;
    void start() override { invokeRepeating("Tick", 0.1f, 0.1f); }
    void update() override {
        Vec3 p = transform().position();
        p.x = homeX + 0.45f * std::sin(float(time().time) * 6.2831853f + phase);
        transform().setPosition(p);
    }
    void onTriggerEnter2D(Collider2D&) override { ++contacts; }
    void Tick() { ++ticks; }
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(Busy, Tick)};
        return ops;
    }
};

/// `count` busy objects on a square grid one unit apart; neighbours in a row swing towards each
/// other and touch twice a second.
void busyScene(World& w, int count) {
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
        GameObject& o = w.create("Busy");
        const float x = float(i % side) - float(side) / 2, y = float(i / side) - float(side) / 2;
        o.transform().setPosition({x, y, 0});
        o.add<BoxCollider2D>().setSize({0.4f, 0.4f});
        Busy& b = o.add<Busy>();
        b.homeX = x;
        b.phase = (i % 2) * 3.14159265f;
    }
}

void EngineFrame(benchmark::State& state) {
    const int count = int(state.range(0));
    Harness h{[count](World& w) { busyScene(w, count); }};
    h.step(120); // past the first frames, with every buffer at its working size
    Busy::contacts = 0;
    for (auto _ : state) h.step();
    state.counters["objects"] = double(count);
    state.counters["contacts/frame"] = double(Busy::contacts) / double(state.iterations());
    state.counters["per_object"] = benchmark::Counter(
        double(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(EngineFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

/// A store in a real file with a typical set of keys.
struct StoreFile {
    std::string dir = makeTempDir("zelvora-bench");
    std::unique_ptr<Preferences> prefs;
    StoreFile() {
        prefs = std::make_unique<FilePreferences>(dir + "/prefs.dat");
        for (const char* key :
             {"Coins", "Score", "AdsLimit", "Gems", "init", "SelectedSkin", "SelectedMapsSkin"})
            prefs->setInt(key, 1);
        for (int i = 0; i < 12; ++i) prefs->setInt("Skin_" + std::to_string(i), 1);
        for (int i = 0; i < 8; ++i) prefs->setInt("MapsSkin_" + std::to_string(i), 1);
        prefs->setFloat("VolumeValue", 0.7f);
        prefs->save();
        prefs->flush();
    }
    ~StoreFile() {
        prefs.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void EngineStoreSaveUnchanged(benchmark::State& state) {
    StoreFile store;
    const uint64_t before = store.prefs->durableGeneration();
    for (auto _ : state) {
        store.prefs->setInt("Coins", 1); // the value it already holds
        store.prefs->save();
    }
    store.prefs->flush();
    if (store.prefs->durableGeneration() != before) state.SkipWithError("an unchanged save wrote the file");
}
BENCHMARK(EngineStoreSaveUnchanged);

void EngineStoreSaveOneKeyChanged(benchmark::State& state) {
    StoreFile store;
    int coins = 0;
    for (auto _ : state) {
        store.prefs->setInt("Coins", ++coins);
        store.prefs->save();
    }
    store.prefs->flush();
}
BENCHMARK(EngineStoreSaveOneKeyChanged);

} // namespace
