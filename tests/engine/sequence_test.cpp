// Timed sequences: the first step runs at once, each wait resumes when the docs say, and a
// sequence ends with its object.
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zvtest;

namespace {

/// Flips a flag when the coroutine frame that holds it is destroyed.
struct FrameGuard {
    // The flag lives outside the coroutine and must outlive its frame, because the destructor
    // writes through this pointer.
    bool* destroyed;
    ~FrameGuard() { *destroyed = true; }
};

// Holds the sequences under test. They leave their progress in members, the journal or counters
// passed by pointer, so a test can read it between frames.
class Runner final : public ComponentOf<Runner> {
public:
    int stage = 0;
    uint64_t resumedInFrame = 0;
    int conditionTests = 0;
    bool open = false;
    std::string seen;

    // Stage 1 is set before the first wait and stage 2 after it, which tells a sequence that has
    // started from one that has resumed.
    Sequence afterSeconds(float s) {
        stage = 1;
        co_await seconds(s);
        stage = 2;
        resumedInFrame = time().frameCount;
    }
    Sequence countFrames(int* frames) {
        for (;;) {
            co_await nextFrame();
            ++*frames;
        }
    }
    Sequence waitForGate() {
        // The condition is kept and called again in later frames, so it captures the component and
        // reads open afresh each time.
        co_await until([this] {
            ++conditionTests;
            return open;
        });
        stage = 2;
        resumedInFrame = time().frameCount;
    }
    Sequence atEndOfFrame() {
        co_await endOfFrame();
        journal().push_back("end of frame");
        co_await endOfFrame();
        journal().push_back("end of next frame");
    }
    // The parameter is taken by value so that the coroutine frame owns a copy. A reference would
    // still point at the caller's string after the wait, when that string may be changed or gone.
    Sequence keepsItsCopy(std::string text) {
        co_await nextFrame();
        seen = text;
    }
    Sequence guarded(bool* destroyed, int* frames) {
        // The loop below never returns, so the guard's destructor runs only when the suspended
        // frame is destroyed from outside.
        FrameGuard guard{destroyed};
        for (;;) {
            co_await nextFrame();
            ++*frames;
        }
    }
};

struct RunnerScene {
    Runner* runner = nullptr;
    Ref<GameObject> object;
    // Declared last because building the scene writes to the two members above, which must already
    // be initialised.
    Harness h{[this](World& w) {
        object = w.create("Runner");
        runner = &object->add<Runner>();
    }};
};

} // namespace

TEST(Sequences, FirstStepRunsAtOnce) {
    RunnerScene s;
    s.runner->startSequence(s.runner->afterSeconds(1));
    EXPECT_EQ(s.runner->stage, 1);
}

TEST(Sequences, SecondsCountGameTimeAndStandStillAtTimeScaleZero) {
    RunnerScene s;
    s.runner->startSequence(s.runner->afterSeconds(1));
    // 59 frames of 1/60 s fall just short of the second; the 60th reaches it, and the sequence
    // resumes in that same frame.
    s.h.step(59);
    EXPECT_EQ(s.runner->stage, 1);
    s.h.step();
    EXPECT_EQ(s.runner->stage, 2);
    EXPECT_EQ(s.runner->resumedInFrame, 60u);

    RunnerScene paused;
    paused.runner->startSequence(paused.runner->afterSeconds(0.5f));
    paused.h.world().setTimeScale(0);
    // These frames add no game time, so the full half second is still to wait once the scale is
    // back at 1.
    paused.h.stepSeconds(5);
    EXPECT_EQ(paused.runner->stage, 1);
    paused.h.world().setTimeScale(1);
    paused.h.stepSeconds(0.5);
    EXPECT_EQ(paused.runner->stage, 2);
}

TEST(Sequences, NextFrameResumesOncePerFrame) {
    RunnerScene s;
    int frames = 0;
    s.runner->startSequence(s.runner->countFrames(&frames));
    // Starting runs the sequence up to its first wait, which comes before the count, so nothing is
    // counted yet.
    EXPECT_EQ(frames, 0);
    s.h.step(10);
    EXPECT_EQ(frames, 10);
}

TEST(Sequences, EndOfFrameResumesAfterTheDrawing) {
    RunnerScene s;
    recordFrames(s.h);
    s.runner->startSequence(s.runner->atEndOfFrame());
    // The second wait begins at the end of the first frame and must not be met by that same
    // moment; it lasts until the next frame has been drawn.
    s.h.step(2);
    EXPECT_EQ(journal(), (std::vector<std::string>{"draw", "end of frame", "draw", "end of next frame"}));
}

TEST(Sequences, UntilTestsItsConditionOncePerFrame) {
    RunnerScene s;
    s.runner->startSequence(s.runner->waitForGate());
    s.h.step(5);
    // Five frames give five tests, so starting the sequence does not test the condition by itself.
    EXPECT_EQ(s.runner->conditionTests, 5);
    EXPECT_EQ(s.runner->stage, 0);
    s.runner->open = true;
    s.h.step();
    EXPECT_EQ(s.runner->stage, 2);
    EXPECT_EQ(s.runner->resumedInFrame, 6u);
    s.h.step(3);
    // The sixth test was the one that passed; a finished wait is not tested again.
    EXPECT_EQ(s.runner->conditionTests, 6);
}

TEST(Sequences, ParametersAreKeptByValue) {
    RunnerScene s;
    {
        std::string text = "original";
        s.runner->startSequence(s.runner->keepsItsCopy(text));
        // By the next frame the caller's string has been changed and has gone out of scope, so
        // "original" can come only from the sequence's own copy.
        text = "changed";
    }
    s.h.step();
    EXPECT_EQ(s.runner->seen, "original");
}

TEST(Sequences, EndWhenTheirObjectIsDestroyed) {
    RunnerScene s;
    bool frameDestroyed = false;
    int frames = 0;
    s.runner->startSequence(s.runner->guarded(&frameDestroyed, &frames));
    s.h.step(3);
    EXPECT_EQ(frames, 3);
    s.h.world().destroy(*s.object);
    s.h.step();
    EXPECT_EQ(frames, 3) << "not resumed in the frame its object goes";
    EXPECT_TRUE(frameDestroyed) << "the coroutine's locals are released with it";
    s.h.step(3);
    EXPECT_EQ(frames, 3);
}

TEST(Sequences, GoOnWhileTheObjectIsInactive) {
    RunnerScene s;
    int frames = 0;
    s.runner->startSequence(s.runner->countFrames(&frames));
    // Only destroying the object ends its sequences; switching it off does not even pause them.
    s.object->setActive(false);
    s.h.step(4);
    EXPECT_EQ(frames, 4);
}

TEST(Sequences, EndWithTheSceneAndReleaseTheirFrames) {
    bool frameDestroyed = false;
    int frames = 0;
    Harness h{[&](World& w) {
        Runner& r = w.create("Runner").add<Runner>();
        // Loading "Test" runs this builder again. Without the check the new scene would start a
        // second sequence on the same flag and counter and hide whether the first had ended.
        if (w.scenesLoaded() == 0) r.startSequence(r.guarded(&frameDestroyed, &frames));
    }};
    h.step(2);
    h.world().loadScene("Test");
    h.step();
    EXPECT_TRUE(frameDestroyed);
    h.step(3);
    EXPECT_EQ(frames, 3) << "resumed in the frame of the load, then never again";
}

TEST(Sequences, StartedFromAnotherSequenceAndFinishingAtOnce) {
    class Nested final : public ComponentOf<Nested> {
    public:
        std::vector<int> order;
        Sequence inner(int id) {
            order.push_back(id);
            co_return;
        }
        Sequence outer() {
            order.push_back(1);
            // inner() never waits, so it runs to its end inside startSequence() before outer()
            // goes on. That is why 3 comes before 4 below.
            startSequence(inner(2));
            co_await nextFrame();
            startSequence(inner(3));
            order.push_back(4);
        }
    };
    Harness h{[](World& w) { w.create("N").add<Nested>(); }};
    Nested& n = *h.find("N")->get<Nested>();
    n.startSequence(n.outer());
    h.step(2);
    EXPECT_EQ(n.order, (std::vector<int>{1, 2, 3, 4}));
}
