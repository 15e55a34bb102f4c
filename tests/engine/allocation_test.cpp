// A steady frame allocates nothing: per-frame steps, repeating timers, moving triggers with
// contacts starting and ending, and sequences waiting on every kind of wait.
#include "fixtures.h"

#include "platform/widgets.h"
#include "tests/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zv;
using namespace zvtest;

namespace {

class Drifter final : public ComponentOf<Drifter> {
public:
    float phase = 0;
    int ticks = 0;
    int contacts = 0;
    int resumes = 0;
    void start() override {
        invokeRepeating("Tick", 0.1f, 0.1f);
        startSequence(waits());
    }
    void update() override {
        // Back and forth across a neighbour once a second: overlaps start and end all the time.
        const float t = float(time().time) * 6.2831853f + phase;
        Vec3 p = transform().position();
        p.x = std::floor(p.x / 4) * 4 + 2 + 1.8f * std::sin(t);
        transform().setPosition(p);
    }
    void onTriggerEnter2D(Collider2D&) override { ++contacts; }
    void Tick() { ++ticks; }
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(Drifter, Tick)};
        return ops;
    }
    Sequence waits() {
        for (;;) {
            co_await nextFrame();
            co_await seconds(0.05f);
            co_await endOfFrame();
            ++resumes;
        }
    }
};

/// A health bar that moves every frame and reports to its owner.
class Gauge final : public ComponentOf<Gauge> {
public:
    Ref<Slider> bar;
    int changes = 0;
    void update() override { bar->setValue(50 + 50 * std::sin(float(time().time))); }
    void Changed(float) { ++changes; }
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(Gauge, Changed)};
        return ops;
    }
    void fields(FieldVisitor& v) override { v("bar", bar); }
};

} // namespace

TEST(Allocation, ASteadyFrameAllocatesNothing) {
    std::vector<Drifter*> drifters;
    Gauge* gauge = nullptr;
    Harness h{[&](World& w) {
        for (int i = 0; i < 300; ++i) {
            GameObject& o =
                box(w, "D" + std::to_string(i), {float(i % 20) * 4 + 2, float(i / 20)}, {0.8f, 0.8f});
            Drifter& d = o.add<Drifter>();
            d.phase = float(i % 2) * 3.14159265f;
            drifters.push_back(&d);
        }
        GameObject& hud = w.create("Health");
        Slider& bar = hud.add<Slider>();
        bar.maxValue = 100;
        Gauge& g = hud.add<Gauge>();
        g.bar = bar;
        bar.onValueChanged.push_back(Binding{g, "Changed", 0, true});
        gauge = &g;
    }};
    h.world().setRenderer(std::make_shared<JournalRenderer>());
    h.step(180); // every buffer reaches its working size
    journal().clear();
    journal().reserve(1000);
    const long allocations = allocationsDuring([&] { h.step(120); });
    EXPECT_EQ(allocations, 0);
    long ticks = 0, contacts = 0, resumes = 0;
    for (Drifter* d : drifters) {
        ticks += d->ticks;
        contacts += d->contacts;
        resumes += d->resumes;
    }
    EXPECT_GT(ticks, 300 * 20);
    EXPECT_GT(contacts, 300 * 2) << "the scene should really have contacts";
    EXPECT_GT(resumes, 300 * 10);
    EXPECT_GT(gauge->changes, 250);
}
