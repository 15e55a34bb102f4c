// Handles to destroyed objects and components, and the two class-wide instance rules.
#include "fixtures.h"

#include "platform/instance.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zvtest;

namespace {

/// Destroys its target in frame 1 and keeps reading it for the rest of that frame.
class Destroyer final : public ComponentOf<Destroyer> {
public:
    Ref<GameObject> target;
    Ref<Probe> targetProbe;
    bool aliveAfterCall = false;
    bool probeAliveAfterCall = false;
    Vec3 positionAfterCall{};
    // Both handles and the target's transform are read after destroy() in the same update. The
    // results are stored because the target is gone by the time the test can look.
    void update() override {
        if (time().frameCount != 1) return;
        destroy(*target);
        aliveAfterCall = target.alive();
        probeAliveAfterCall = targetProbe.alive();
        positionAfterCall = target->transform().position();
    }
    void fields(FieldVisitor& v) override { v("target", target)("targetProbe", targetProbe); }
};

} // namespace

TEST(Handles, DestroyedObjectStaysReadableUntilTheEndOfTheFrame) {
    Ref<GameObject> target;
    Ref<Probe> probe;
    Destroyer* destroyer = nullptr;
    Harness h{[&](World& w) {
        GameObject& t = w.create("Target");
        t.transform().setPosition({3, 4, 0});
        probe = t.add<Probe>();
        target = t;
        // A plain pointer is enough here: the Destroyer's own object is never destroyed, so it can
        // still be read after the step.
        destroyer = &w.create("Destroyer").add<Destroyer>();
        destroyer->target = target;
        destroyer->targetProbe = probe;
    }};
    h.step();
    EXPECT_TRUE(destroyer->aliveAfterCall);
    EXPECT_TRUE(destroyer->probeAliveAfterCall);
    EXPECT_EQ(destroyer->positionAfterCall, (Vec3{3, 4, 0}));
    EXPECT_FALSE(target.alive());
    EXPECT_FALSE(probe.alive());
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_FALSE(bool(probe));
}

TEST(Handles, DestroyedObjectIsNoLongerFoundOrStepped) {
    Ref<GameObject> target;
    Harness h{[&](World& w) {
        target = w.create("Target");
        target->add<Probe>("T");
    }};
    h.step();
    h.world().destroy(*target);
    // A lookup by name and a handle differ between the call and the next step: find() passes over
    // the object at once, while the handle stays alive until the object is removed.
    EXPECT_EQ(h.find("Target"), nullptr) << "find skips objects on their way out";
    EXPECT_TRUE(target.alive());
    journal().clear();
    h.step();
    EXPECT_EQ(journal(), (std::vector<std::string>{"T:onDisable", "T:onDestroy"}));
}

TEST(Handles, StaleAcrossSceneLoadsEvenWhenTheSlotIsReused) {
    Ref<GameObject> old;
    Ref<Probe> oldProbe;
    // The scene builders capture these variables by reference, as "Two" isn't built until the step
    // after loadScene. They are declared before the harness so that they also outlive it.
    std::vector<Ref<GameObject>> made;
    Harness h{[&](World& w) {
                  w.registerScene("One", 0, [&](World& w) {
                      old = w.create("Old");
                      oldProbe = old->add<Probe>();
                  });
                  w.registerScene("Two", 1, [&](World& w) {
                      // Several objects are made so that at least one lands in a slot freed by the
                      // old object or its probe. Without such reuse the dead handles would prove
                      // little.
                      for (int i = 0; i < 8; ++i) made.push_back(w.create("New"));
                  });
              },
              "One"};
    h.world().loadScene("Two");
    h.step();
    ASSERT_EQ(h.world().sceneName(), "Two");
    EXPECT_FALSE(old.alive());
    EXPECT_FALSE(oldProbe.alive());
    bool reused = false;
    // Compares only the index part of the ids, which may match although the handles refer to
    // different objects.
    for (const auto& r : made)
        reused |= r.id().index == old.id().index || r.id().index == oldProbe.id().index;
    EXPECT_TRUE(reused)
        << "the new scene reuses the old slots, so the versions are what keeps the handle gone";
}

TEST(Handles, EmptyAndDerivedReferences) {
    Ref<GameObject> none;
    EXPECT_FALSE(none.alive());
    EXPECT_TRUE(none.id().empty());
    Harness h{[](World& w) { w.create("P").add<Probe>(); }};
    Ref<Probe> probe = h.find("P")->get<Probe>();
    Ref<Component> asBase = probe;
    // The pointer is cast first so that both sides are compared as the base class, the type the
    // converted handle yields.
    EXPECT_EQ(asBase.get(), static_cast<Component*>(probe.get()));
    EXPECT_EQ(&asBase->object(), h.find("P"));
}

// ---------------------------------------------------------------- class-wide instances

namespace {

class Claimer final : public ComponentOf<Claimer> {
public:
    // Static, so it is shared by the tests of this program and outlasts their worlds. Tests that
    // use it reset it first, or a claim from an earlier test could carry over.
    static inline ClassInstance<Claimer> Instance;
    std::string label;
    void awake() override { Instance.claim(*this); }
};

class Replacer final : public ComponentOf<Replacer> {
public:
    static inline ClassInstance<Replacer> SharedInstance;
    // Takes the place even while another holder is alive, unlike claim(), so the component woken
    // last wins.
    void awake() override { SharedInstance.replace(*this); }
};

} // namespace

TEST(ClassInstance, ClaimKeepsTheFirstLiveOneUntilItIsGone) {
    Claimer::Instance.reset();
    Ref<GameObject> first, second, templ;
    Harness h{[&](World& w) {
        first = w.create("First");
        first->add<Claimer>().label = "first";
        second = w.create("Second");
        second->add<Claimer>().label = "second";
        // A template's awake doesn't run, so this one makes no claim. Its clones do, and they
        // carry the label "spare".
        templ = w.createTemplate("Spare");
        templ->add<Claimer>().label = "spare";
    }};
    ASSERT_TRUE(Claimer::Instance);
    EXPECT_EQ(Claimer::Instance->label, "first");

    // The first object is only marked and still counts as alive, so the clone made next is
    // refused. It claims just once, in awake, and doesn't try again when the place falls free in
    // the step.
    h.world().destroy(*first);
    h.world().clone(*templ, {0, 0, 0}, identityRotation()); // made while the first is still there
    EXPECT_EQ(Claimer::Instance->label, "first");
    h.step();
    EXPECT_FALSE(Claimer::Instance) << "the first is gone; no one claimed after it went";
    // This clone wakes at once, outside any frame, and finds the place empty, so its claim holds
    // without a step.
    h.world().clone(*templ, {0, 0, 0}, identityRotation());
    EXPECT_EQ(Claimer::Instance->label, "spare");
}

TEST(ClassInstance, ReloadedSceneTakesOverFromTheOldScene) {
    Claimer::Instance.reset();
    int builds = 0;
    // The builder runs again on each load, so the label tells the two managers apart: "build 1"
    // before the reload and "build 2" after it. The new claim succeeds only if the old manager is
    // gone before the new one wakes.
    Harness h{
        [&](World& w) { w.create("Manager").add<Claimer>().label = "build " + std::to_string(++builds); }};
    Ref<Claimer> old = Claimer::Instance.ref();
    h.world().loadScene("Test");
    h.step();
    EXPECT_FALSE(old.alive());
    ASSERT_TRUE(Claimer::Instance);
    EXPECT_EQ(Claimer::Instance->label, "build 2");
}

TEST(ClassInstance, ReplaceTakesTheNewest) {
    Replacer::SharedInstance.reset();
    Ref<Replacer> a, b;
    Harness h{[&](World& w) {
        // The two are woken in creation order, A and then B, which leaves B as the holder.
        a = w.create("A").add<Replacer>();
        b = w.create("B").add<Replacer>();
    }};
    EXPECT_EQ(Replacer::SharedInstance.get(), b.get());
    GameObject& c = h.world().create("C");
    Replacer& newest = c.add<Replacer>();
    EXPECT_EQ(Replacer::SharedInstance.get(), &newest);
    // A and B are still alive when the newest goes. The place stays empty all the same, because
    // they replaced the holder only in their own awake.
    h.world().destroy(c);
    h.step();
    EXPECT_FALSE(Replacer::SharedInstance) << "replace does not fall back to an older one";
}
