// One-shot and repeating timers by operation name.
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zvtest;

namespace {

class Ticker final : public ComponentOf<Ticker> {
public:
    static inline int allTicks = 0; ///< every Tick of every ticker, for objects that are gone
    int ticks = 0;
    int others = 0;
    int chained = 0;
    void Tick() {
        ++ticks;
        ++allTicks;
    }
    void Other() { ++others; }
    /// Re-arms itself from inside its own call, three times.
    void Chain() {
        if (++chained < 3) invoke("Chain", 0.5f);
    }
    /// Cancels every "Tick" from inside a timer call.
    void StopTicks() { cancelInvoke("Tick"); }
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(Ticker, Tick), ZV_OP(Ticker, Other), ZV_OP(Ticker, Chain),
                                        ZV_OP(Ticker, StopTicks)};
        return ops;
    }
};

struct TickerScene {
    Ticker* ticker = nullptr;
    Ref<GameObject> object;
    Harness h{[this](World& w) {
        Ticker::allTicks = 0;
        object = w.create("Ticker");
        ticker = &object->add<Ticker>();
    }};
};

} // namespace

TEST(Timers, OneShotFiresOnceWhenItsGameTimeIsReached) {
    TickerScene s;
    s.ticker->invoke("Tick", 3.0f);
    EXPECT_TRUE(s.ticker->isInvoking("Tick"));
    s.h.step(179);
    EXPECT_EQ(s.ticker->ticks, 0);
    s.h.step(); // 180 frames of 1/60 s reach 3 s
    EXPECT_EQ(s.ticker->ticks, 1);
    EXPECT_FALSE(s.ticker->isInvoking("Tick"));
    s.h.stepSeconds(5);
    EXPECT_EQ(s.ticker->ticks, 1);
}

TEST(Timers, RepeatingFiresAfterTheFirstDelayThenEveryPeriod) {
    TickerScene s;
    s.ticker->invokeRepeating("Tick", 0.5f, 0.25f);
    s.h.stepSeconds(0.5);
    EXPECT_EQ(s.ticker->ticks, 1);
    s.h.stepSeconds(1.0);
    EXPECT_EQ(s.ticker->ticks, 5);
    EXPECT_TRUE(s.ticker->isInvoking("Tick"));
}

TEST(Timers, StartingARunningNameAddsASecondTimer) {
    TickerScene s;
    s.ticker->invokeRepeating("Tick", 1, 1);
    s.ticker->invokeRepeating("Tick", 1, 1);
    s.h.stepSeconds(2);
    EXPECT_EQ(s.ticker->ticks, 4);
}

TEST(Timers, CancelByNameStopsEveryTimerOfThatNameOnly) {
    TickerScene s;
    s.ticker->invokeRepeating("Tick", 1, 1);
    s.ticker->invoke("Tick", 0.5f);
    s.ticker->invokeRepeating("Other", 1, 1);
    s.ticker->cancelInvoke("Tick");
    EXPECT_FALSE(s.ticker->isInvoking("Tick"));
    EXPECT_TRUE(s.ticker->isInvoking("Other"));
    s.h.stepSeconds(3);
    EXPECT_EQ(s.ticker->ticks, 0);
    EXPECT_EQ(s.ticker->others, 3);
}

TEST(Timers, CancelAllStopsEveryTimerOfTheComponent) {
    TickerScene s;
    Ticker& neighbour = s.h.world().create("Neighbour").add<Ticker>();
    for (Ticker* t : {s.ticker, &neighbour}) {
        t->invokeRepeating("Tick", 1, 1);
        t->invoke("Other", 1);
    }
    s.ticker->cancelInvoke();
    s.h.stepSeconds(2);
    EXPECT_EQ(s.ticker->ticks + s.ticker->others, 0);
    EXPECT_EQ(neighbour.ticks, 2) << "another component's timers are not touched";
    EXPECT_EQ(neighbour.others, 1);
}

TEST(Timers, CallsMayCancelAndRearmFromInside) {
    TickerScene s;
    s.ticker->invoke("Chain", 0.5f);
    s.ticker->invokeRepeating("Tick", 0.25f, 0.25f);
    s.ticker->invoke("StopTicks", 1.0f);
    s.h.stepSeconds(3);
    EXPECT_EQ(s.ticker->chained, 3);
    EXPECT_EQ(s.ticker->ticks, 4) << "0.25, 0.5, 0.75 and 1.0 s (due before StopTicks at 1 s)";
}

namespace {
/// Notes each call as "<label>:<name>"; "Spawn" starts a zero-delay "Late" from inside its call.
class Caller final : public ComponentOf<Caller> {
public:
    explicit Caller(std::string label_ = {}) : label(std::move(label_)) {}
    std::string label;
    void A() { journal().push_back(label + ":A"); }
    void B() { journal().push_back(label + ":B"); }
    void Spawn() {
        journal().push_back(label + ":Spawn");
        invoke("Late", 0);
    }
    void Late() { journal().push_back(label + ":Late"); }
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(Caller, A), ZV_OP(Caller, B), ZV_OP(Caller, Spawn),
                                        ZV_OP(Caller, Late)};
        return ops;
    }
};
} // namespace

TEST(Timers, DueOnesFireByDueTimeThenStartOrderAndOnesStartedByACallWaitForTheNextFrame) {
    Caller *x = nullptr, *y = nullptr;
    Harness h{[&](World& w) {
        x = &w.create("X").add<Caller>("X");
        y = &w.create("Y").add<Caller>("Y");
    }};
    h.step();
    // All due in the same frame (after 0.1 s); X's repeating A fell three periods behind and
    // catches up before anything due after its first call.
    y->invoke("B", 0.04f);
    x->invokeRepeating("A", 0.02f, 0.02f);
    y->invoke("A", 0.02f);
    x->invoke("Spawn", 0.03f);
    x->invoke("B", 0.1f);
    journal().clear();
    h.world().setTimeScale(6); // 0.1 game seconds in the next frame
    h.step();
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"X:A", "X:A", "X:A", "X:A", "X:A", "Y:A", "X:Spawn", "Y:B", "X:B"}));
    journal().clear();
    h.world().setTimeScale(0);
    h.step();
    EXPECT_EQ(journal(), (std::vector<std::string>{"X:Late"})) << "due at once, but only from the next frame";
}

TEST(Timers, KeepRunningWhileTheObjectIsInactive) {
    TickerScene s;
    s.ticker->invokeRepeating("Tick", 0.5f, 0.5f);
    s.object->setActive(false);
    s.h.stepSeconds(2);
    EXPECT_EQ(s.ticker->ticks, 4);
}

TEST(Timers, CountGameTime) {
    struct Case {
        float timeScale;
        int framesFor1s; ///< frames of 1/60 s until a 1 s timer fires
    };
    for (Case c : {Case{1, 60}, Case{2, 30}, Case{0.5f, 120}}) {
        TickerScene s;
        s.h.world().setTimeScale(c.timeScale);
        s.ticker->invoke("Tick", 1);
        s.h.step(c.framesFor1s - 1);
        EXPECT_EQ(s.ticker->ticks, 0) << "time scale " << c.timeScale;
        s.h.step();
        EXPECT_EQ(s.ticker->ticks, 1) << "time scale " << c.timeScale;
    }
}

TEST(Timers, StandStillAtTimeScaleZero) {
    TickerScene s;
    s.ticker->invoke("Tick", 1);
    s.h.stepSeconds(0.5);
    s.h.world().setTimeScale(0);
    s.h.stepSeconds(10);
    EXPECT_EQ(s.ticker->ticks, 0);
    s.h.world().setTimeScale(1);
    s.h.stepSeconds(0.5);
    EXPECT_EQ(s.ticker->ticks, 1) << "the remaining half second counts on";
}

TEST(Timers, EndWithTheObject) {
    TickerScene s;
    s.ticker->invokeRepeating("Tick", 1.0f / 60, 1.0f / 60);
    s.h.step(3);
    const int before = Ticker::allTicks;
    EXPECT_EQ(before, 3);
    s.h.world().destroy(*s.object);
    s.h.step(); // the destroy frame: the object is on its way out, its timers do not fire
    EXPECT_FALSE(s.object.alive());
    s.h.step(10);
    EXPECT_EQ(Ticker::allTicks, before);
}

TEST(Timers, UnknownOperationIsLoggedAndIgnored) {
    TickerScene s;
    s.ticker->invoke("NoSuchThing", 0);
    EXPECT_TRUE(s.h.log().contains("NoSuchThing", Log::Level::Error));
    EXPECT_FALSE(s.ticker->isInvoking("NoSuchThing"));
    s.h.step();
}
