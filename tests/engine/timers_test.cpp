// One-shot and repeating timers by operation name.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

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

// The queue files timers by due time in slots a fraction of a second wide and turns round like a
// wheel; the cases below sit where such a queue goes wrong: slot edges, a frame that ends inside a
// slot, delays longer than a turn, frames that pass many slots, and rows reused within a pass.

TEST(Timers, FireInTheFrameThatReachesTheirDueTime) {
    // Delays on and next to slot edges (1/64 s), frame edges (1/60 s) and a whole turn (16 s);
    // 0.04 s is due later in the slot that the frame before it ended in.
    const double frameTime = double(float(1.0 / 60)); // what a frame of the harness adds
    for (double delay :
         {1.0 / 64, 1.0 / 60, 0.03125, 0.0333, 0.04, 0.05, 0.5, 3.0, 15.99, 16.0, 16.0 + 1.0 / 64, 40.0}) {
        TickerScene s;
        s.ticker->invoke("Tick", float(delay));
        const int frame = int(std::ceil((double(float(delay)) - 1e-6) / frameTime));
        s.h.step(frame - 1);
        EXPECT_EQ(s.ticker->ticks, 0) << "delay " << delay;
        s.h.step();
        EXPECT_EQ(s.ticker->ticks, 1) << "delay " << delay;
    }
}

TEST(Timers, DueOnesOfManySlotsFireByDueTimeThenStartOrder) {
    Caller *x = nullptr, *y = nullptr;
    Harness h{[&](World& w) {
        x = &w.create("X").add<Caller>("X");
        y = &w.create("Y").add<Caller>("Y");
    }};
    // Started out of due order, with ties inside a slot and neighbours across a slot's edge (1/64 s).
    x->invoke("B", 0.3f);
    y->invoke("A", 0.0157f);
    x->invoke("A", 0.0155f);
    y->invoke("B", 0.297f); // X's B's slot, due earlier
    x->invokeRepeating("Late", 0.2f, 0.25f);
    y->invoke("Late", 0.0155f);
    journal().clear();
    h.world().setTimeScale(30); // half a game second in the next frame
    h.step();
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"X:A", "Y:Late", "Y:A", "X:Late", "X:Late", "Y:B", "X:B"}));
    x->cancelInvoke();
    // X's second call is put back after Y's timer with the same due time was started; X's was
    // started first, so it fires first.
    x->invokeRepeating("A", 0.125f, 0.125f);
    y->invoke("A", 0.25f);
    journal().clear();
    h.world().setTimeScale(1);
    h.stepSeconds(0.3);
    EXPECT_EQ(journal(), (std::vector<std::string>{"X:A", "X:A", "Y:A"}));
}

TEST(Timers, FarBeyondTheWheelFireOnceAtTheirTime) {
    TickerScene s;
    s.h.world().setTimeScale(60); // a game second per frame: an hour passes in 3600 frames
    s.ticker->invoke("Tick", 3600);
    s.ticker->invokeRepeating("Other", 100, 100);
    s.h.step(3599);
    EXPECT_EQ(s.ticker->ticks, 0);
    EXPECT_EQ(s.ticker->others, 35);
    s.h.step();
    EXPECT_EQ(s.ticker->ticks, 1);
    EXPECT_EQ(s.ticker->others, 36);
    s.h.step(3600);
    EXPECT_EQ(s.ticker->ticks, 1);
    EXPECT_EQ(s.ticker->others, 72);
}

TEST(Timers, AFramePassingManySlotsCatchesUpAtMost64CallsAFrame) {
    Caller *x = nullptr, *y = nullptr;
    Harness h{[&](World& w) {
        x = &w.create("X").add<Caller>("X");
        y = &w.create("Y").add<Caller>("Y");
    }};
    x->invokeRepeating("A", 0.25f, 0.25f);
    y->invoke("B", 0.6f);
    y->invoke("Late", 50);
    journal().clear();
    h.world().setTimeScale(60); // to 1 s in one frame: four calls, then what is due after the first
    h.step();
    EXPECT_EQ(journal(), (std::vector<std::string>{"X:A", "X:A", "X:A", "X:A", "Y:B"}));
    journal().clear();
    h.world().setTimeScale(6000); // 100 s in one frame, more than six turns of the wheel
    h.step();
    EXPECT_EQ(linesOf("X:A").size(), 64u);
    EXPECT_EQ(journal().back(), "Y:Late") << "due at 50 s, after the catch-up of a timer due at 1.25 s";
    // 404 calls were due by 101 s; the rest come 64 a frame while time stands still.
    h.world().setTimeScale(0);
    std::vector<size_t> callsPerFrame;
    for (int frame = 0; frame < 7; ++frame) {
        journal().clear();
        h.step();
        callsPerFrame.push_back(journal().size());
    }
    EXPECT_EQ(callsPerFrame, (std::vector<size_t>{64, 64, 64, 64, 64, 16, 0}));
}

namespace {
/// Holds timers to cancel and restart from inside another timer's call of the same pass.
class Restarter final : public ComponentOf<Restarter> {
public:
    int ticks = 0;
    void Tick() { ++ticks; }
    void StopTicks() { cancelInvoke("Tick"); }
    /// Cancels every "Tick" and starts one with no delay: it reuses a row the pass still holds.
    void Restart() {
        cancelInvoke("Tick");
        invoke("Tick", 0);
    }
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(Restarter, Tick), ZV_OP(Restarter, StopTicks),
                                        ZV_OP(Restarter, Restart)};
        return ops;
    }
};
} // namespace

TEST(Timers, CancelledOrRestartedByAnEarlierCallOfThePassDoNotFire) {
    struct Case {
        const char* first; ///< the call due first
        int ticksInThePass, ticksInTheNextFrame;
    };
    for (Case c : {Case{"StopTicks", 0, 0}, Case{"Restart", 0, 1}}) {
        Restarter* r = nullptr;
        Harness h{[&](World& w) { r = &w.create("R").add<Restarter>(); }};
        r->invoke(c.first, 0.1f);
        r->invoke("Tick", 0.1f);                // same due, started later: the same slot
        r->invokeRepeating("Tick", 0.2f, 0.1f); // a later slot of the same pass
        h.world().setTimeScale(30);
        h.step();
        EXPECT_EQ(r->ticks, c.ticksInThePass) << c.first;
        h.world().setTimeScale(0);
        h.step(2);
        EXPECT_EQ(r->ticks, c.ticksInTheNextFrame) << c.first;
        EXPECT_FALSE(r->isInvoking("Tick")) << c.first;
    }
}

TEST(Timers, AComponentsListSurvivesTimersEndingInAnyOrder) {
    TickerScene s;
    s.ticker->invokeRepeating("Tick", 0.5f, 0.5f);
    s.ticker->invoke("Other", 0.25f); // in the middle of the list when it fires and leaves it
    s.ticker->invoke("Tick", 0.75f);
    s.ticker->invoke("Other", 2);
    s.h.stepSeconds(0.5);
    EXPECT_EQ(s.ticker->others, 1);
    EXPECT_EQ(s.ticker->ticks, 1);
    s.ticker->cancelInvoke("Tick");
    EXPECT_FALSE(s.ticker->isInvoking("Tick"));
    EXPECT_TRUE(s.ticker->isInvoking("Other"));
    s.h.stepSeconds(2);
    EXPECT_EQ(s.ticker->ticks, 1);
    EXPECT_EQ(s.ticker->others, 2);
    EXPECT_FALSE(s.ticker->isInvoking("Other"));
}

TEST(Timers, OnesOfAGoneComponentLeaveTheRowsTheyHeldToNewOnes) {
    TickerScene s;
    s.ticker->invokeRepeating("Tick", 0.5f, 0.5f);
    s.ticker->invokeRepeating("Other", 1, 1);
    s.h.world().destroy(*s.object);
    s.h.step();
    s.h.stepSeconds(1.5); // the gone ticker's timers come up and are dropped
    Ticker& next = s.h.world().create("Next").add<Ticker>();
    next.invokeRepeating("Tick", 1, 1);
    next.invoke("Other", 3);
    s.h.stepSeconds(2);
    next.cancelInvoke("Other");
    s.h.stepSeconds(2);
    EXPECT_EQ(Ticker::allTicks, 4) << "only the new ticker's, 1, 2, 3 and 4 s after it started";
    EXPECT_EQ(next.others, 0);
    EXPECT_TRUE(next.isInvoking("Tick"));
}
