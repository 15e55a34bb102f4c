// The order of one frame's phases and the lifecycle hooks of components.
#include "fixtures.h"

#include "platform/tween.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace zv;
using namespace zvtest;

namespace {

/// Touches every phase of the frame once, in the first frame, and notes when each one runs.
class FrameProbe final : public ComponentOf<FrameProbe> {
public:
    // Must be set before the first step, because update() dereferences it without a check in frame
    // 1.
    Ref<GameObject> victim;
    void awake() override {
        // A delay of 0 still doesn't call Tick from here: it runs in the timer phase of the first
        // frame, after the updates.
        invoke("Tick", 0);
        startSequence(afterNextFrame());
        startSequence(atEndOfFrame());
    }
    void start() override { journal().push_back("start"); }
    void update() override {
        journal().push_back("update");
        // frameCount is already 1 during the first step. Later frames only note their update, so
        // the victim's handle isn't used again once its object is gone.
        if (time().frameCount != 1) return;
        // Neither this nor the scene load below acts at once. The rest of the frame still runs and
        // draws; then the victim's onDestroy comes, and after it the new scene is built.
        destroy(*victim);
        world().loadScene("Next");
    }
    void onTriggerEnter2D(Collider2D&) override { journal().push_back("contact"); }
    void Tick() { journal().push_back("timer"); }
    Operations operations() const override {
        static const Operation ops[] = {ZV_OP(FrameProbe, Tick)};
        return ops;
    }
    void fields(FieldVisitor& v) override { v("victim", victim); }

private:
    Sequence afterNextFrame() {
        // The sequence is started in awake, while the scene is being built, so the next frame is
        // the first one stepped. It resumes after that frame's timers and before drawing.
        co_await nextFrame();
        journal().push_back("sequence");
    }
    Sequence atEndOfFrame() {
        // Resumes after the draw but before destroyed objects are removed, so a sequence waiting
        // here can still reach them.
        co_await endOfFrame();
        journal().push_back("end of frame");
    }
};

class DestroyNote final : public ComponentOf<DestroyNote> {
public:
    void onDestroy() override { journal().push_back("destroy"); }
};

// Its awake stands for the scene load in the journal, since objects built by a scene are woken as
// part of loading it.
class LoadNote final : public ComponentOf<LoadNote> {
public:
    void awake() override { journal().push_back("scene load"); }
};

} // namespace

TEST(FrameOrder, PhasesRunInTheDocumentedOrder) {
    Harness h{[](World& w) {
                  w.registerScene("First", 0, [](World& w) {
                      GameObject& victim = w.create("Victim");
                      victim.add<DestroyNote>();
                      // Unit boxes centred at x 0 and x 0.5 cover -0.5 to 0.5 and 0 to 1. They
                      // overlap from the beginning, which gives the first frame its contact
                      // without any movement.
                      GameObject& a = box(w, "A", {0, 0});
                      a.add<FrameProbe>().victim = victim;
                      box(w, "B", {0.5f, 0});
                  });
                  w.registerScene("Next", 1, [](World& w) { w.create("Loaded").add<LoadNote>(); });
              },
              "First"};
    // Has to come before the step: the journal renderer is what turns drawing into a "draw" line.
    recordFrames(h);
    h.step();
    // The contact comes before start, so onTriggerEnter2D can reach a component that is awake but
    // not yet started. Handlers can't rely on anything that start() sets up.
    const std::vector<std::string> expected = {"contact", "start",        "update",  "timer",     "sequence",
                                               "draw",    "end of frame", "destroy", "scene load"};
    EXPECT_EQ(journal(), expected);
    EXPECT_EQ(h.world().sceneName(), "Next");
}

TEST(Lifecycle, SceneObjectRunsEveryHookInOrder) {
    Ref<GameObject> thing;
    Harness h{[&](World& w) {
        GameObject& o = w.create("Thing");
        o.add<Probe>("T");
        thing = o;
    }};
    // awake and onEnable ran when the scene was built, before any frame.
    EXPECT_EQ(journal(), (std::vector<std::string>{"T:awake", "T:onEnable"}));
    journal().clear();
    h.step(2);
    EXPECT_EQ(journal(), (std::vector<std::string>{"T:start", "T:update", "T:update"}));
    journal().clear();
    // Switching activity calls onDisable and onEnable straight away, outside any frame. Coming
    // back doesn't call start again, so the next step adds just an update.
    thing->setActive(false);
    h.step(3); // no updates while inactive
    thing->setActive(true);
    h.step();
    // Called between frames, this only marks the object. The next step runs onDisable and
    // onDestroy and gives it no further update.
    h.world().destroy(*thing);
    h.step();
    EXPECT_EQ(journal(), (std::vector<std::string>{"T:onDisable", "T:onEnable", "T:update", "T:onDisable",
                                                   "T:onDestroy"}));
}

TEST(Lifecycle, ReferencesSetByTheSceneAreInPlaceBeforeAwake) {
    class ReadsInAwake final : public ComponentOf<ReadsInAwake> {
    public:
        Ref<GameObject> other;
        bool sawOther = false;
        void awake() override { sawOther = other.alive(); }
        void fields(FieldVisitor& v) override { v("other", other); }
    };
    ReadsInAwake* reader = nullptr;
    Harness h{[&](World& w) {
        reader = &w.create("Reader").add<ReadsInAwake>();
        reader->other = w.create("Other"); // set after add(): awake must not have run yet
    }};
    EXPECT_TRUE(reader->sawOther);
}

namespace {
/// Creates a probed object from its update in frame `onFrame`.
class Spawner final : public ComponentOf<Spawner> {
public:
    uint64_t onFrame = 1;
    bool inactive = false;
    void update() override {
        if (time().frameCount != onFrame) return;
        GameObject& made = world().create("Made");
        if (inactive) made.setActive(false);
        made.add<Probe>("M");
        journal().push_back("created");
    }
};
} // namespace

TEST(Lifecycle, ObjectCreatedDuringAFrameStartsInTheNextOneBeforeItsFirstUpdate) {
    Harness h{[](World& w) {
        w.create("Spawner").add<Spawner>();
        w.create("Later").add<Probe>("L"); // updated after the spawner in every frame
    }};
    // Drops the awake and onEnable lines that L wrote while the scene was built.
    journal().clear();
    h.step();
    // Woken at once, but neither started nor updated in the frame that made it.
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"L:start", "M:awake", "M:onEnable", "created", "L:update"}));
    journal().clear();
    h.step();
    // All pending starts run before the first update of a frame. That is why M:start precedes
    // L:update, although M was created later and is updated after L.
    EXPECT_EQ(journal(), (std::vector<std::string>{"M:start", "L:update", "M:update"}));
}

TEST(Lifecycle, InactiveObjectWakesOnItsFirstActivation) {
    Ref<GameObject> parent;
    Harness h{[&](World& w) {
        GameObject& p = w.create("Parent");
        // The parent is hidden before the child exists, so the child is never active in the
        // hierarchy while the scene is built. Its own active flag is not touched in this test.
        p.setActive(false);
        GameObject& c = w.create("Child", &p);
        c.add<Probe>("C");
        parent = p;
    }};
    h.step(3);
    EXPECT_TRUE(journal().empty()) << "nothing runs on an object that was never active";
    parent->setActive(true); // the child becomes active in the hierarchy with it
    // Both hooks have run by the time setActive returns; only start waits for the next frame.
    EXPECT_EQ(journal(), (std::vector<std::string>{"C:awake", "C:onEnable"}));
    h.step();
    EXPECT_EQ(journal(), (std::vector<std::string>{"C:awake", "C:onEnable", "C:start", "C:update"}));
    journal().clear();
    parent->setActive(false);
    parent->setActive(true); // awake and start run once only
    h.step();
    EXPECT_EQ(journal(), (std::vector<std::string>{"C:onDisable", "C:onEnable", "C:update"}));
}

TEST(Lifecycle, ActivatedBeforeItsFirstFrameStartsOnce) {
    Ref<GameObject> thing;
    Harness h{[&](World& w) {
        thing = w.create("Thing");
        thing->add<Probe>("T");
    }};
    // The start is still pending here. Turning the object off and on must neither lose it nor
    // queue it a second time, as either would change the count of one below.
    thing->setActive(false);
    thing->setActive(true);
    h.step(2);
    EXPECT_EQ(linesOf("T:start").size(), 1u);
    EXPECT_EQ(linesOf("T:update").size(), 2u);
}

TEST(Lifecycle, CreatedAndDestroyedInOneFrameNeverStarts) {
    class MakeAndDrop final : public ComponentOf<MakeAndDrop> {
    public:
        void update() override {
            if (time().frameCount != 1) return;
            GameObject& o = world().create("Brief");
            o.add<Probe>("B");
            // The object was woken when the probe was added, so it gets onDisable and onDestroy to
            // match. Its start was due in the next frame and is dropped with it.
            destroy(o);
        }
    };
    Harness h{[](World& w) { w.create("Maker").add<MakeAndDrop>(); }};
    h.step(3);
    EXPECT_EQ(linesOf("B:"),
              (std::vector<std::string>{"B:awake", "B:onEnable", "B:onDisable", "B:onDestroy"}));
}

TEST(Lifecycle, TemplatesRunNoHooks) {
    Harness h{[](World& w) {
        GameObject& t = w.createTemplate("Template");
        t.add<Probe>("Tpl");
        // Only the parent is made as a template. The child comes from the ordinary create() and is
        // kept from running hooks by standing under it.
        w.create("Child of template", &t).add<Probe>("TplChild");
    }};
    h.step(3);
    EXPECT_TRUE(linesOf("Tpl").empty());
}

TEST(Lifecycle, StepsRunInCreationOrder) {
    Harness h{[](World& w) {
        for (const char* name : {"1", "2", "3"}) w.create(name).add<Probe>(name);
    }};
    journal().clear();
    h.step(2);
    EXPECT_EQ(journal(), (std::vector<std::string>{"1:start", "2:start", "3:start", "1:update", "2:update",
                                                   "3:update", "1:update", "2:update", "3:update"}));
}

namespace {
/// Notes its update; the one called "Hider" hides `victim` from inside its update.
class Stepper final : public ComponentOf<Stepper> {
public:
    explicit Stepper(std::string label_ = {}) : label(std::move(label_)) {}
    std::string label;
    Ref<GameObject> victim;
    void fields(FieldVisitor& v) override { v("victim", victim); }
    void update() override {
        journal().push_back(label);
        // An empty handle gives null, so what makes a Stepper hide something is a victim being
        // set, whatever its label says.
        if (GameObject* v = victim.get()) v->setActive(false);
    }
};
/// Has no per-frame step of its own.
class Still final : public ComponentOf<Still> {};
} // namespace

TEST(Lifecycle, StepsOfMixedKindsKeepCreationOrderAndSeeChangesMadeEarlierInTheFrame) {
    // Runs of one kind (S1 S2, then S3 S4 S5) between other kinds: the order stays that of
    // creation, and S3's update hides S4 before S4's turn comes in the same run.
    Stepper* s3 = nullptr;
    Ref<GameObject> s4;
    Harness h{[&](World& w) {
        w.create("A").add<Probe>("P1");
        GameObject& s1 = w.create("S1");
        s1.add<Stepper>("S1");
        // A component without an update, placed between S1 and S2, must not disturb their order or
        // add a step.
        s1.add<Still>();
        w.create("S2").add<Stepper>("S2");
        w.create("B").add<Probe>("P2");
        s3 = &w.create("S3").add<Stepper>("S3");
        s4 = w.create("S4");
        s4->add<Stepper>("S4");
        w.create("S5").add<Stepper>("S5");
    }};
    h.step();
    // Set only after the first step, so S4 has already started and been updated once. Its absence
    // below can then only come from being hidden during the second frame.
    s3->victim = s4;
    journal().clear();
    h.step();
    // S4 loses its turn in the very frame that hides it, and S5 after it still gets its own:
    // skipping one member doesn't end the run.
    EXPECT_EQ(journal(), (std::vector<std::string>{"P1:update", "S1", "S2", "P2:update", "S3", "S5"}));
}

TEST(Lifecycle, StepsKeepCreationOrderAsTheListGrowsAndLosesEntriesAnywhere) {
    // The runs of one kind are found again only from where the update list changed. Objects of two
    // kinds go from its start, middle and end while new ones come at its end, frame after frame:
    // every step still runs in creation order, each component with its own kind's update.
    struct Made {
        std::string label;
        bool probe;
        Ref<GameObject> object;
    };
    std::vector<Made> made;
    int next = 0;
    Harness h{[](World&) {}};
    auto make = [&](bool probe) {
        const std::string label = (probe ? "P" : "S") + std::to_string(next++);
        GameObject& o = h.world().create(label);
        if (probe)
            o.add<Probe>(label);
        else
            o.add<Stepper>(label);
        made.push_back({label, probe, o});
    };
    for (int i = 0; i < 12; ++i) make(i % 3 == 0);
    h.step();
    for (int frame = 0; frame < 40; ++frame) {
        std::vector<size_t> going;
        if (frame % 4 == 0) going.push_back(0);
        if (frame % 3 == 1) going.push_back(made.size() / 2);
        if (frame % 5 == 2) going.push_back(made.size() - 1);
        std::sort(going.begin(), going.end());
        going.erase(std::unique(going.begin(), going.end()), going.end());
        for (auto g = going.rbegin(); g != going.rend(); ++g) {
            h.world().destroy(*made[*g].object);
            made.erase(made.begin() + std::ptrdiff_t(*g));
        }
        for (int k = 0; k < frame % 3 + 1; ++k) make((frame + k) % 2 == 0);
        h.step(); // the destroyed go at its end; the new ones start in it
        journal().clear();
        h.step();
        std::vector<std::string> expected;
        for (const Made& m : made) expected.push_back(m.probe ? m.label + ":update" : m.label);
        ASSERT_EQ(journal(), expected) << "frame " << frame;
    }
}

TEST(FrameOrder, TasksPostedFromOtherThreadsRunOnTheMainThreadAtTheStartOfTheNextFrame) {
    Harness h{[](World& w) { w.create("Thing").add<Probe>("T"); }};
    h.step();
    journal().clear();
    std::thread::id ranOn;
    std::thread worker([&] {
        h.world().post([&] {
            ranOn = std::this_thread::get_id();
            journal().push_back("posted");
        });
    });
    // Joining ensures the task is queued before the next step. The worker only posts it; the
    // lambda writes to this test's locals, which must still exist when the step runs it.
    worker.join();
    EXPECT_TRUE(journal().empty()) << "nothing runs before the next frame";
    h.step();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(journal(), (std::vector<std::string>{"posted", "T:update"}));
}

TEST(Tweens, MoveToTheirTargetInGameTimeAndEndWithTheirObject) {
    Ref<GameObject> panel, other;
    Harness h{[&](World& w) {
        panel = w.create("Panel");
        other = w.create("Other");
    }};
    tween::moveY(*panel, 4, 1.0f);
    tween::moveLocalX(*other, -2, 0.5f);
    // 30 frames of 1/60 s are 0.5 s of game time: the half-second tween reaches -2, while the
    // one-second tween is still between 0 and 4.
    h.step(30);
    EXPECT_GT(panel->transform().position().y, 0);
    EXPECT_LT(panel->transform().position().y, 4);
    EXPECT_FLOAT_EQ(other->transform().localPosition().x, -2);
    // Frames go on but game time stands still, so the tween must hold its exact value. The 30
    // frames after the scale returns to 1 supply the missing half second.
    h.world().setTimeScale(0);
    const float held = panel->transform().position().y;
    h.step(30);
    EXPECT_EQ(panel->transform().position().y, held);
    h.world().setTimeScale(1);
    h.step(30);
    EXPECT_FLOAT_EQ(panel->transform().position().y, 4);
    tween::moveY(*other, 1, 1.0f);
    h.world().destroy(*other);
    h.step(2); // a tween of a destroyed object just ends
}
