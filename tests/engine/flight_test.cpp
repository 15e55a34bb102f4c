// Flights: objects carried one fixed step a frame by the world's flight rows, seen through their
// transforms and by the contacts as any moved object is.
#include "fixtures.h"

#include "platform/flight.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zv;
using namespace zvtest;

namespace {

/// Flies at `velocity` (world units a game second) and counts how often its step was asked for.
class Dart final : public ComponentOf<Dart, Flight> {
public:
    Vec2 velocity{1, 0};
    float ceiling = 100;
    mutable int stepsAsked = 0;
    Vec3 flightStep(float deltaTime) const override {
        ++stepsAsked;
        return {velocity.x * deltaTime, velocity.y * deltaTime, 0};
    }
    Vec2 flightBand() const override { return {-100, ceiling}; }
    /// A new velocity, taken from the next move on.
    void aim(Vec2 v) {
        velocity = v;
        reaim();
    }
};

/// A dart with a unit box at `at`; the contacts of its object are probed as "Dart".
Dart& dart(World& w, Vec2 at, GameObject* parent = nullptr) {
    GameObject& o = w.create("Dart", parent);
    o.transform().setLocalPosition({at, 0});
    o.add<BoxCollider2D>().setSize({0.2f, 0.2f});
    o.add<Probe>("Dart").recordUpdates = false;
    return o.add<Dart>();
}

std::vector<std::string> contactsOf(const std::string& name) { return linesOf(name + ":contact"); }

} // namespace

TEST(Flights, MoveWithTheSameSumsAsAMoveThroughTheTransformAndMeetWhatTheyReach) {
    Ref<Dart> d;
    Harness h{[&](World& w) {
        d = dart(w, {-3, 0});
        box(w, "Wall", {0, 0}).add<Probe>("Wall").recordUpdates = false;
    }};
    h.step(); // started: it flies from the next frame on
    const float dt = float(h.world().time().deltaTime);
    Vec3 expected = d->transform().position();
    const uint32_t version = d->transform().poseVersion();
    for (int frame = 0; frame < 60; ++frame) {
        h.step();
        expected += Vec3{d->velocity.x * dt, d->velocity.y * dt, 0};
    }
    EXPECT_EQ(d->transform().position(), expected) << "to the last bit";
    EXPECT_EQ(d->transform().poseVersion(), version + 60) << "each move counts as a change of the pose";
    EXPECT_EQ(d->stepsAsked, 1) << "the step is asked for once while the frame time stays";
    h.stepSeconds(2.0); // from x -2 past the wall's edge at -0.5
    EXPECT_EQ(contactsOf("Dart"), (std::vector<std::string>{"Dart:contact Wall"}));
    EXPECT_EQ(contactsOf("Wall"), (std::vector<std::string>{"Wall:contact Dart"}));
}

TEST(Flights, AMoveThroughTheTransformAndAChangedColliderCountFromTheNextContactPhase) {
    Ref<Dart> d;
    Harness h{[&](World& w) {
        d = dart(w, {-3, 5});
        d->velocity = {0, 0};
        box(w, "Near", {0, 0}).add<Probe>("Near").recordUpdates = false;
        box(w, "Far", {3, 0}).add<Probe>("Far").recordUpdates = false;
    }};
    h.step(3);
    d->transform().setPosition({0, 0.4f, 0}); // onto Near
    h.step();
    EXPECT_EQ(contactsOf("Near"), (std::vector<std::string>{"Near:contact Dart"}));
    d->object().get<BoxCollider2D>()->setSize({5.2f, 0.2f}); // now reaching Far's edge at x 2.5
    h.step();
    EXPECT_EQ(contactsOf("Far"), (std::vector<std::string>{"Far:contact Dart"}));
    d->object().get<BoxCollider2D>()->setLayer(3);
    d->object().get<BoxCollider2D>()->setMask(1u << 3); // meets nothing on layer 0 any more
    d->transform().setPosition({10, 10, 0});
    h.step();
    d->transform().setPosition({0, 0.4f, 0});
    h.step();
    EXPECT_EQ(contactsOf("Near").size(), 1u);
}

TEST(Flights, WaitForTheirStartAndActivityAndAreAimedAgainWhenTheyComeBack) {
    Harness h{[](World&) {}};
    h.step();
    Dart& d = dart(h.world(), {0, 0});
    h.step(); // made outside the frame: woken at once, started in this frame, so it moved
    EXPECT_GT(d.transform().position().x, 0.0f);
    const Vec3 before = d.transform().position();
    d.object().setActive(false);
    h.step(10);
    EXPECT_EQ(d.transform().position(), before) << "an inactive flight stands still";
    d.velocity = {0, -2}; // set directly: taken when the flight comes back
    d.object().setActive(true);
    h.step();
    EXPECT_EQ(d.transform().position().x, before.x);
    EXPECT_LT(d.transform().position().y, before.y);
    d.aim({3, 0});
    const float y = d.transform().position().y;
    h.step();
    EXPECT_EQ(d.transform().position().y, y);
    EXPECT_GT(d.transform().position().x, before.x);
}

TEST(Flights, LeaveBeyondTheirBandAndFlyUnderAParentThroughTheTransform) {
    Ref<Dart> rising, child;
    Ref<GameObject> parent;
    Harness h{[&](World& w) {
        rising = dart(w, {0, 0});
        rising->velocity = {0, 6};
        rising->ceiling = 1.05f; // gone in the first frame that ends above it
        GameObject& p = w.create("Carrier");
        p.transform().setPosition({10, 0, 0});
        parent = p;
        child = dart(w, {1, 0}, &p);
    }};
    EXPECT_EQ(child->transform().position(), (Vec3{11, 0, 0}));
    h.step(10); // y 1.0: still in
    ASSERT_TRUE(rising.alive());
    h.step();
    EXPECT_FALSE(rising.alive());
    h.step(49);
    EXPECT_NEAR(child->transform().position().x, 12.0f, 1e-3f) << "one unit a second in world axes";
    parent->transform().setPosition({20, 0, 0});
    h.step();
    EXPECT_NEAR(child->transform().position().x, 22.0f + 1.0f / 60, 1e-3f) << "and it still rides its parent";
}

TEST(Flights, KeepTheShapeOfWhatChangedOnTheWay) {
    // A dart flies along y 0 under a wall at y 3. Each change lifts its shape onto the wall's
    // height while it flies; it must then meet the wall as it passes, and without one it must not.
    struct Case {
        const char* change;
        std::function<void(Dart&)> apply;
        bool meets;
    };
    const std::vector<Case> cases{
        {"none", [](Dart&) {}, false},
        {"scaled through the transform", [](Dart& d) { d.transform().setLocalScale({1, 31, 1}); }, true},
        {"collider offset", [](Dart& d) { d.object().get<BoxCollider2D>()->setOffset({0, 3}); }, true},
        {"collider grown", [](Dart& d) { d.object().get<BoxCollider2D>()->setSize({0.2f, 6.2f}); }, true},
        {"offset turned by a rotation",
         [](Dart& d) {
             d.object().get<BoxCollider2D>()->setOffset({3, 0});
             d.transform().setRotation(eulerDegrees(0, 0, 90)); // (3, 0) turns to (0, 3)
         },
         true},
        {"a second collider", [](Dart& d) { d.object().add<BoxCollider2D>().setSize({0.2f, 6.2f}); }, true},
        {"a second collider made off again",
         [](Dart& d) {
             auto& extra = d.object().add<BoxCollider2D>();
             extra.setSize({0.2f, 6.2f});
             extra.setMask(0);
         },
         false},
        {"moved onto the wall's height", [](Dart& d) { d.transform().setPosition({-2, 3, 0}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        journal().clear();
        Ref<Dart> d;
        Harness h{[&](World& w) {
            d = dart(w, {-3, 0});
            box(w, "Wall", {0, 3}).add<Probe>("Wall").recordUpdates = false;
        }};
        h.stepSeconds(0.5); // flying, its shape kept by its row
        c.apply(*d);
        h.stepSeconds(4); // past the wall
        EXPECT_EQ(contactsOf("Wall").size(), c.meets ? 1u : 0u);
    }
}

TEST(Flights, AFreedShapeAndRowServeNewObjectsAsIfNew) {
    // A flying dart goes; the wall made next takes its place in the shape table and another dart
    // its row. The old flight must not move the wall's shape, nor keep the table from it.
    Ref<Dart> first;
    Harness h{[&](World& w) { first = dart(w, {-3, 0}); }};
    h.stepSeconds(0.5);
    h.world().destroy(first->object());
    h.step();
    ASSERT_FALSE(first.alive());
    box(h.world(), "Wall", {5, 5}).add<Probe>("Wall").recordUpdates = false;
    box(h.world(), "Post", {5.8f, 5}).add<Probe>("Post").recordUpdates = false; // overlaps the wall
    Dart& second = dart(h.world(), {-3, -5});
    box(h.world(), "Gate", {0, -5}).add<Probe>("Gate").recordUpdates = false;
    h.step();
    EXPECT_EQ(contactsOf("Wall"), (std::vector<std::string>{"Wall:contact Post"}));
    h.stepSeconds(4);
    EXPECT_EQ(contactsOf("Gate"), (std::vector<std::string>{"Gate:contact Dart"}));
    EXPECT_EQ(contactsOf("Wall").size(), 1u) << "the wall stayed where it was made";
    EXPECT_GT(second.transform().position().x, 0.5f);
}
