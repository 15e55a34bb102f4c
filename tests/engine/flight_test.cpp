// Flights: objects carried one fixed step a frame by the world's flight rows, seen through their
// transforms and by the contacts as any moved object is.
#include "fixtures.h"

#include "platform/compat.h"
#include "platform/flight.h"
#include "platform/random.h"
#include "platform/row_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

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

namespace {
/// What a flock of darts did: every dart's position (as bits) after each frame, and the contacts.
struct FlockRun {
    std::vector<uint32_t> bits;
    std::vector<std::string> contacts;
    friend bool operator==(const FlockRun&, const FlockRun&) = default;
};

/// Darts in rows of many kinds (fast, slow, leaving their band, standing still, made off, aimed
/// again, carrying a child, under a parent), run for a second past walls, at the lane width in use.
FlockRun flyAFlock() {
    journal().clear();
    std::vector<Ref<Dart>> darts;
    Random r(5150);
    Harness h{[&](World& w) {
        for (int i = 0; i < 203; ++i) { // not a multiple of eight: some rows go one by one
            // No probe on the darts: they follow each other in the update list, one run.
            GameObject& o = w.create("Dart" + std::to_string(i));
            o.transform().setPosition({r.range(-6.0f, 6.0f), r.range(-6.0f, 6.0f), 0});
            o.add<BoxCollider2D>().setSize({r.range(0.05f, 0.6f), r.range(0.05f, 0.6f)});
            Dart& d = o.add<Dart>();
            d.velocity = {r.range(-5.0f, 5.0f), r.range(-5.0f, 5.0f)};
            d.ceiling = r.range(0.0f, 8.0f);
            if (i % 17 == 0) d.velocity = {0, 0};
            if (i % 29 == 0) d.object().get<BoxCollider2D>()->setOffset({0.1f, 0});
            darts.emplace_back(d);
        }
        GameObject& carrier = w.create("Carrier");
        carrier.transform().setPosition({1, 1, 0});
        for (int i = 0; i < 3; ++i)
            darts.emplace_back(dart(w, {float(i), 0}, &carrier)); // through the transform
        for (int i = 0; i < 12; ++i)
            box(w, "Wall" + std::to_string(i), {float(i) - 6, float(i % 3) - 1}, {0.5f, 4})
                .add<Probe>("Wall" + std::to_string(i))
                .recordUpdates = false;
    }};
    FlockRun run;
    Ref<GameObject> resting;
    for (int frame = 0; frame < 60; ++frame) {
        // Each change goes to the first dart still flying from a given one on.
        auto flying = [&](size_t from) -> Dart& {
            while (!darts[from]) ++from;
            return *darts[from];
        };
        if (frame == 10) resting = flying(3).object();
        if (frame == 10) resting->setActive(false);
        if (frame == 20) resting->setActive(true);
        if (frame == 15) flying(5).aim({-3, 1});
        if (frame == 25) flying(7).transform().setPosition({0, 0, 0});
        if (frame == 30) h.world().create("Tag", &flying(9).object()); // a child: moved through the transform
        h.step();
        for (const Ref<Dart>& d : darts) {
            if (!d) {
                run.bits.push_back(0);
                continue;
            }
            const Vec3 p = d->transform().position();
            for (float v : {p.x, p.y, p.z}) run.bits.push_back(bitCast<uint32_t>(v));
        }
    }
    run.contacts = journal();
    return run;
}
} // namespace

TEST(Flights, EveryLaneWidthFliesToTheSameBitsAndMeetsTheSameInTheSameOrder) {
    const LaneWidth widest = widestLanes();
    useLanes(LaneWidth::one);
    const FlockRun oneByOne = flyAFlock();
    EXPECT_FALSE(oneByOne.contacts.empty());
    for (LaneWidth width : {LaneWidth::four, LaneWidth::eight}) {
        if (uint8_t(width) > uint8_t(widest)) continue;
        SCOPED_TRACE(int(width));
        useLanes(width);
        EXPECT_TRUE(flyAFlock() == oneByOne);
    }
    useLanes(widest);
}

TEST(Flights, RowsOfFlightsThatWentArePackedAndTheRestFlyOnWithTheSameSums) {
    // Most of a crowd of darts goes at once; their rows are packed away while the others fly on
    // (and new ones come), each still moved by its own sums and meeting what it reaches.
    std::vector<Ref<Dart>> darts;
    Harness h{[&](World& w) {
        for (int i = 0; i < 300; ++i) darts.emplace_back(dart(w, {-3, float(i) * 0.01f - 100}));
        box(w, "Wall", {0, -98.5f}, {0.2f, 3}).add<Probe>("Wall").recordUpdates = false;
    }};
    h.step();
    for (size_t i = 0; i < darts.size(); ++i)
        if (i % 5 != 0) h.world().destroy(darts[i]->object());
    h.step();
    Dart& late = dart(h.world(), {-3, -98.5f}); // made after the packing
    late.object().setName("Late");
    h.step(); // the late one starts
    const float dt = float(h.world().time().deltaTime);
    std::vector<Vec3> expected;
    for (size_t i = 0; i < darts.size(); i += 5) expected.push_back(darts[i]->transform().position());
    expected.push_back(late.transform().position());
    for (int frame = 0; frame < 240; ++frame) {
        h.step();
        for (Vec3& e : expected) e += Vec3{1 * dt, 0, 0};
    }
    size_t k = 0;
    for (size_t i = 0; i < darts.size(); i += 5, ++k) {
        ASSERT_TRUE(darts[i].alive());
        EXPECT_EQ(darts[i]->transform().position(), expected[k]) << "dart " << i;
    }
    EXPECT_EQ(late.transform().position(), expected.back());
    EXPECT_EQ(contactsOf("Wall").size(), 61u) << "the 60 that stayed and the late one";
}

TEST(Flights, AFlightTakenUnderAParentAndBackKeepsItsPlaceAndCountsOn) {
    Ref<Dart> d;
    Ref<GameObject> carrier;
    Harness h{[&](World& w) {
        d = dart(w, {0, 0});
        GameObject& c = w.create("Carrier");
        c.transform().setPosition({5, 5, 0});
        carrier = c;
    }};
    h.step(10);
    const Vec3 before = d->transform().position();
    uint32_t version = d->transform().poseVersion();
    auto near = [](Vec3 a, Vec3 b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && a.z == b.z;
    };
    d->transform().setParent(carrier.get()); // keeps its world place, to the rounding of the parent's sums
    EXPECT_TRUE(near(d->transform().position(), before));
    EXPECT_GE(d->transform().poseVersion(), version);
    version = d->transform().poseVersion();
    h.step(30); // half a second through the transform, under the carrier
    EXPECT_NEAR(d->transform().position().x, before.x + 0.5f, 1e-4f);
    EXPECT_GT(d->transform().poseVersion(), version);
    version = d->transform().poseVersion();
    const Vec3 under = d->transform().position();
    d->transform().setParent(nullptr);
    EXPECT_TRUE(near(d->transform().position(), under));
    EXPECT_GE(d->transform().poseVersion(), version);
    version = d->transform().poseVersion();
    h.step(30); // a root again: in its row
    EXPECT_NEAR(d->transform().position().x, under.x + 0.5f, 1e-4f);
    EXPECT_EQ(d->transform().poseVersion(), version + 30);
}
