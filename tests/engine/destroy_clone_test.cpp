// Deferred destruction and cloning with reference remapping.
#include "fixtures.h"

#include "platform/widgets.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zv;
using namespace zvtest;

// The default step advances 1/60 s of game time, so a 1 s delay spans 60 steps: the target is
// still there after 59 and goes in the 60th.
TEST(Destroy, AfterADelayInGameTime) {
    Ref<GameObject> target;
    Harness h{[&](World& w) {
        target = w.create("Target");
        target->add<Probe>().recordUpdates = false;
    }};
    Ref<Probe> probe = target->get<Probe>();
    h.world().destroy(*target, 1.0f);
    h.step(59);
    EXPECT_TRUE(target.alive());
    EXPECT_EQ(probe->updates, 59) << "it goes on as usual until the delay runs out";
    // At time scale 0 these 100 frames add no game time. A delay counted in frames or real time
    // would run out here and fail the next check.
    h.world().setTimeScale(0);
    h.step(100);
    EXPECT_TRUE(target.alive()) << "the delay counts game time";
    h.world().setTimeScale(1);
    // 59 steps before the pause plus this one make 60, which uses up the 1 s delay.
    h.step();
    EXPECT_FALSE(target.alive());
}

// Destroying an object marks its whole subtree at once, but the objects stay alive until the next
// step removes them.
TEST(Destroy, ChildrenGoWithTheirParent) {
    Ref<GameObject> parent, child, grandchild, sibling;
    Harness h{[&](World& w) {
        parent = w.create("Parent");
        child = w.create("Child", parent.get());
        grandchild = w.create("Grandchild", child.get());
        grandchild->add<Probe>("G");
        sibling = w.create("Sibling");
    }};
    h.step();
    h.world().destroy(*parent);
    EXPECT_TRUE(grandchild->isBeingDestroyed());
    // Drops what the probe logged while it woke and ran, so the exact comparison below sees only
    // the teardown, with onDisable before onDestroy.
    journal().clear();
    h.step();
    EXPECT_FALSE(parent.alive());
    EXPECT_FALSE(child.alive());
    EXPECT_FALSE(grandchild.alive());
    EXPECT_TRUE(sibling.alive());
    EXPECT_EQ(journal(), (std::vector<std::string>{"G:onDisable", "G:onDestroy"}));
}

TEST(Destroy, AChildAloneLeavesItsParent) {
    Ref<GameObject> parent, child;
    Harness h{[&](World& w) {
        parent = w.create("Parent");
        child = w.create("Child", parent.get());
        // A second child shows that the right entry leaves the parent's list: two children become
        // one, and the one left is "Other".
        w.create("Other", parent.get());
    }};
    h.world().destroy(*child);
    h.world().destroy(*child); // twice is harmless
    h.step();
    ASSERT_TRUE(parent.alive());
    ASSERT_EQ(parent->transform().childCount(), 1u);
    EXPECT_EQ(parent->transform().child(0).name(), "Other");
}

TEST(Destroy, OnDestroyMayDestroyAndCreateMore) {
    // Its onDestroy changes the world while the world is still removing objects, so the removal
    // pass has to cope with a destroy request and a new object arriving midway.
    class Chain final : public ComponentOf<Chain> {
    public:
        Ref<GameObject> next;
        void onDestroy() override {
            if (GameObject* n = next.get()) destroy(*n);
            world().create("Debris");
        }
    };
    Ref<GameObject> a, b;
    Harness h{[&](World& w) {
        b = w.create("B");
        a = w.create("A");
        a->add<Chain>().next = b;
    }};
    h.world().destroy(*a);
    // One step takes both: destroying A queues B from inside the callback, and B doesn't wait for
    // another frame.
    h.step();
    EXPECT_FALSE(a.alive());
    EXPECT_FALSE(b.alive());
    EXPECT_NE(h.world().findIncludingInactive("Debris"), nullptr);
}

// ---------------------------------------------------------------- cloning

namespace {

// Each reference covers one remapping case: an object within the template, one outside it, a
// component within it, and a list that mixes them.
class Holder final : public ComponentOf<Holder> {
public:
    int power = 1;
    Ref<GameObject> own;     ///< inside the template
    Ref<GameObject> outside; ///< a scene object
    Ref<Probe> ownProbe;     ///< a component inside the template
    std::vector<Ref<GameObject>> list;
    // Cloning finds the references to remap through this list. The plain value power isn't listed,
    // yet a clone still receives it.
    void fields(FieldVisitor& v) override {
        v("own", own)("outside", outside)("ownProbe", ownProbe)("list", list);
    }
};

// The references are declared before the harness because members are initialised in order, and the
// harness runs the lambda that fills them during its own construction.
struct CloneScene {
    Ref<GameObject> templ, gun, target, parent;
    Harness h{[this](World& w) {
        target = w.create("Target");
        parent = w.create("Parent");
        // Away from the origin, so a clone placed under this parent shows whether its position was
        // taken as world or local.
        parent->transform().setPosition({10, 0, 0});
        templ = w.createTemplate("Enemy");
        // A rotation and height other than zero let tests tell the template's own placement from
        // identity or from one the caller gives.
        templ->transform().setEulerAngles({0, 0, 45});
        templ->transform().setPosition({0, 7, 0});
        gun = w.create("Gun", templ.get());
        gun->transform().setLocalPosition({0, 1, 0});
        gun->add<Probe>("gun");
        Holder& holder = templ->add<Holder>();
        holder.own = gun;
        holder.outside = target;
        holder.ownProbe = gun->get<Probe>();
        holder.list = {gun, target, templ};
        Button& b = w.create("Fire", templ.get()).add<Button>();
        // The tests never press this button. Only the binding's target matters, as a reference
        // held outside Holder.
        b.bind(holder, "Nothing");
    }};
};

} // namespace

TEST(Clone, ReferencesInsideTheTemplatePointAtTheClonesOwnParts) {
    CloneScene s;
    GameObject& clone = s.h.world().clone(*s.templ, {1, 2, 0}, identityRotation());
    Holder& holder = *clone.get<Holder>();
    GameObject* cloneGun = clone.transform().findChild("Gun");
    ASSERT_NE(cloneGun, nullptr);
    EXPECT_EQ(holder.own.get(), cloneGun);
    EXPECT_EQ(holder.ownProbe.get(), cloneGun->get<Probe>());
    EXPECT_EQ(holder.outside.get(), s.target.get()) << "references outside the template stay";
    ASSERT_EQ(holder.list.size(), 3u);
    EXPECT_EQ(holder.list[0].get(), cloneGun);
    EXPECT_EQ(holder.list[1].get(), s.target.get());
    EXPECT_EQ(holder.list[2].get(), &clone) << "the template's own root maps to the clone";
    // References within a button's bindings are remapped too, otherwise pressing the clone's
    // button would call the template's holder.
    EXPECT_EQ(clone.transform().findChild("Fire")->get<Button>()->onClick[0].target.get(),
              static_cast<Component*>(&holder));
    // The template itself is untouched.
    EXPECT_EQ(s.templ->get<Holder>()->own.get(), s.gun.get());
}

namespace {
/// Holds references its fields() leaves out: one alone, and one in a list.
class Forgetful final : public ComponentOf<Forgetful> {
public:
    Ref<GameObject> declared, single;
    std::vector<Ref<GameObject>> list;
    // These switch what fields() reports, so one class can stand for a complete declaration and
    // for each kind of omission.
    bool declareSingle = false, declareList = false;
    void fields(FieldVisitor& v) override {
        v("declared", declared);
        if (declareSingle) v("single", single);
        if (declareList) v("list", list);
    }
};
} // namespace

TEST(Clone, AReferenceLeftOutOfFieldsIsReportedAtTheClone) {
    struct Case {
        bool declareSingle, declareList, reported;
    };
    for (const Case& c : {Case{true, true, false}, {false, true, true}, {true, false, true}}) {
        const auto [declareSingle, declareList, reported] = c;
        Ref<GameObject> templ, part;
        Harness h{[&](World& w) {
            templ = w.createTemplate("Forgetful");
            part = w.create("Part", templ.get());
            Forgetful& f = templ->add<Forgetful>();
            f.declared = f.single = part;
            f.list = {part};
            f.declareSingle = c.declareSingle;
            f.declareList = c.declareList;
        }};
        GameObject& clone = h.world().clone(*templ, {0, 0, 0}, identityRotation());
        const std::string where = "single declared " + std::to_string(declareSingle) + ", list declared " +
                                  std::to_string(declareList);
        EXPECT_EQ(clone.get<Forgetful>()->declared.get(), clone.transform().findChild("Part")) << where;
        EXPECT_EQ(h.log().contains(
                      "Forgetful on \"Forgetful\" holds a reference that its fields() does not declare",
                      Log::Level::Error),
                  reported)
            << where;
    }
}

TEST(Clone, TakesThePlacementTheCallerGives) {
    CloneScene s;
    const Quat quarterTurn = eulerDegrees(0, 0, 90);
    GameObject& clone = s.h.world().clone(*s.templ, {1, 2, 0}, quarterTurn, s.parent.get());
    EXPECT_EQ(clone.transform().parent(), s.parent.get());
    EXPECT_EQ(&s.parent->transform().child(0), &clone);
    // The given position is in world space: under a parent at x = 10 the clone still reads x = 1,
    // not 11.
    const Vec3 p = clone.transform().position();
    EXPECT_NEAR(p.x, 1, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);
    // The caller's rotation replaces the template's 45 degrees; adding them would give 135.
    EXPECT_NEAR(clone.transform().eulerAngles().z, 90, 1e-3);
    // The child keeps its local offset, turned with its new root: (0, 1) becomes (-1, 0).
    const Vec3 g = clone.transform().findChild("Gun")->transform().position();
    EXPECT_NEAR(g.x, 0, 1e-5);
    EXPECT_NEAR(g.y, 2, 1e-5);
}

TEST(Clone, InstantiateDefaultsToTheTemplatesRotationAndPosition) {
    CloneScene s;
    Component& anyComponent = s.h.world().create("Maker").add<Probe>();
    // With only a position given, the rotation still comes from the template.
    GameObject& atPoint = anyComponent.instantiate(*s.templ, Vec3{3, 0, 0});
    EXPECT_NEAR(atPoint.transform().eulerAngles().z, 45, 1e-3);
    EXPECT_NEAR(atPoint.transform().position().x, 3, 1e-5);
    GameObject& asIs = anyComponent.instantiate(*s.templ);
    EXPECT_NEAR(asIs.transform().position().y, 7, 1e-5);
    EXPECT_NEAR(asIs.transform().eulerAngles().z, 45, 1e-3);
}

// A clone is a snapshot: it takes the template's values when it is made and keeps no link to them
// afterwards.
TEST(Clone, AChangeToTheTemplateShowsInLaterClonesOnly) {
    CloneScene s;
    GameObject& before = s.h.world().clone(*s.templ, {0, 0, 0}, identityRotation());
    s.templ->get<Holder>()->power = 5;
    s.templ->setTag("Boss");
    GameObject& after = s.h.world().clone(*s.templ, {0, 0, 0}, identityRotation());
    EXPECT_EQ(before.get<Holder>()->power, 1);
    EXPECT_EQ(after.get<Holder>()->power, 5);
    EXPECT_EQ(after.tag(), "Boss");
    // Clones are counted by template name, so the changed tag doesn't hide the second one.
    EXPECT_EQ(s.h.clonesOf("Enemy"), 2);
}

TEST(Clone, CloneWakesAtOnceAndRunsFromTheNextFrame) {
    CloneScene s;
    s.h.step();
    journal().clear();
    GameObject& clone = s.h.world().clone(*s.templ, {0, 0, 0}, identityRotation());
    EXPECT_FALSE(clone.isTemplate());
    EXPECT_TRUE(clone.activeInHierarchy());
    // awake and onEnable run inside the clone call itself, before any step; start waits for the
    // next frame.
    EXPECT_EQ(journal(), (std::vector<std::string>{"gun:awake", "gun:onEnable"}));
    s.h.step();
    // Exactly one start line: the clone's gun starts, and the template's own gun never does.
    EXPECT_EQ(linesOf("gun:start").size(), 1u);
}

TEST(Clone, AnInactiveTemplateGivesAnInactiveClone) {
    CloneScene s;
    s.gun->setActive(false);
    journal().clear();
    GameObject& clone = s.h.world().clone(*s.templ, {0, 0, 0}, identityRotation());
    GameObject* gun = clone.transform().findChild("Gun");
    EXPECT_FALSE(gun->activeSelf());
    // An inactive object gets no awake when cloned. It is put off until the first activation,
    // which then runs awake and onEnable immediately.
    EXPECT_TRUE(journal().empty());
    gun->setActive(true);
    EXPECT_EQ(journal(), (std::vector<std::string>{"gun:awake", "gun:onEnable"}));
}

TEST(Destroy, AChildMovedAwayAfterItsParentWasDestroyedStillGoes) {
    Ref<GameObject> parent, child, keeper;
    Harness h{[&](World& w) {
        parent = w.create("Parent");
        child = w.create("Child", parent.get());
        keeper = w.create("Keeper");
    }};
    h.world().destroy(*parent);
    // The mark was set on the child when its parent was destroyed, so moving it to another parent
    // before the step doesn't save it.
    child->transform().setParent(keeper.get());
    h.step();
    EXPECT_FALSE(parent.alive());
    EXPECT_FALSE(child.alive()) << "it was marked with its parent";
    ASSERT_TRUE(keeper.alive());
    // The new parent must drop its entry for the removed child too, leaving only the keeper of the
    // three objects created.
    EXPECT_EQ(keeper->transform().childCount(), 0u);
    EXPECT_EQ(h.world().objectCount(), 1u);
}
