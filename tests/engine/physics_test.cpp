// Trigger contacts, layers, rigid bodies, and the broadphase against brute force.
#include "fixtures.h"

#include "platform/broadphase.h"
#include "platform/random.h"
#include "platform/row_lanes.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>

using namespace zv;
using namespace zvtest;

namespace {

/// A probed box trigger.
Probe& probedBox(World& w, const std::string& name, Vec2 at, Vec2 size = {1, 1}) {
    GameObject& o = box(w, name, at, size);
    Probe& p = o.add<Probe>(name);
    p.recordUpdates = false;
    return p;
}

std::vector<std::string> contactsOf(const std::string& name) { return linesOf(name + ":contact"); }

} // namespace

TEST(Contacts, EnterReachesBothSidesOnceWhenAnOverlapStartsAndAgainAfterSeparation) {
    Ref<GameObject> mover;
    Harness h{[&](World& w) {
        probedBox(w, "Wall", {0, 0});
        mover = probedBox(w, "Mover", {3, 0}).object();
    }};
    h.step(5);
    EXPECT_TRUE(contactsOf("Wall").empty());
    mover->transform().setPosition({0.9f, 0, 0}); // edges within reach: overlapping
    h.step(5);
    EXPECT_EQ(contactsOf("Wall"), (std::vector<std::string>{"Wall:contact Mover"}));
    EXPECT_EQ(contactsOf("Mover"), (std::vector<std::string>{"Mover:contact Wall"}));
    mover->transform().setPosition({1.5f, 0, 0});
    h.step();
    mover->transform().setPosition({0.5f, 0, 0});
    h.step(3);
    EXPECT_EQ(contactsOf("Wall").size(), 2u);
    EXPECT_EQ(contactsOf("Mover").size(), 2u);
}

TEST(Contacts, NoneForInactiveDestroyedOrTemplateObjects) {
    Ref<GameObject> hidden, doomed;
    Harness h{[&](World& w) {
        probedBox(w, "Player", {0, 0});
        hidden = probedBox(w, "Hidden", {0.2f, 0}).object();
        hidden->setActive(false);
        doomed = probedBox(w, "Doomed", {-0.2f, 0}).object();
        GameObject& t = box(w, "Template", {0, 0.2f}, {1, 1}, true);
        t.add<Probe>("Template");
    }};
    h.world().destroy(*doomed);
    journal().clear();
    h.step(3);
    EXPECT_TRUE(contactsOf("Player").empty()) << ::testing::PrintToString(journal());
    hidden->setActive(true); // takes part from the next frame on: the overlap starts then
    h.step(2);
    EXPECT_EQ(contactsOf("Player"), (std::vector<std::string>{"Player:contact Hidden"}));
    EXPECT_TRUE(contactsOf("Template").empty());
}

TEST(Contacts, ReactivationInsideAnOverlapStartsItAgain) {
    Ref<GameObject> bullet;
    Harness h{[&](World& w) {
        probedBox(w, "Enemy", {0, 0});
        bullet = probedBox(w, "Bullet", {0, 0}).object();
    }};
    h.step();
    bullet->setActive(false); // a pooled bullet goes back to the pool...
    h.step();
    bullet->setActive(true); // ...and comes out again at the same place
    h.step();
    EXPECT_EQ(contactsOf("Enemy").size(), 2u);
}

namespace {
/// Destroys itself on its first contact, like a bullet.
class SelfDestruct final : public ComponentOf<SelfDestruct> {
public:
    void onTriggerEnter2D(Collider2D&) override { destroy(object()); }
};
/// Destroys whatever touches it, like an enemy that eats bullets.
class Eater final : public ComponentOf<Eater> {
public:
    void onTriggerEnter2D(Collider2D& other) override { destroy(other.object()); }
};
} // namespace

TEST(Contacts, AnObjectDestroyedByAnEarlierContactGetsNoNewOneButBothSidesOfItsContactArrive) {
    Harness h{[&](World& w) {
        probedBox(w, "Bullet", {0, 0}).object().add<SelfDestruct>();
        for (const char* e : {"E1", "E2", "E3"}) probedBox(w, e, {0.1f, 0});
    }};
    journal().clear();
    h.step();
    const size_t enemiesHit = contactsOf("E1").size() + contactsOf("E2").size() + contactsOf("E3").size();
    EXPECT_EQ(contactsOf("Bullet").size(), 1u);
    // One enemy got the bullet; the three enemies also overlap each other (three pairs, two sides each).
    EXPECT_EQ(enemiesHit, 1u + 6u);
    int enemyBulletContacts = 0;
    for (const std::string& l : journal())
        enemyBulletContacts += l.find("contact Bullet") != std::string::npos;
    EXPECT_EQ(enemyBulletContacts, 1);

    // The same when the first side's handler destroys the other side: the other side still hears of it.
    Harness eaten{[&](World& w) {
        probedBox(w, "Eater", {0, 0}).object().add<Eater>();
        probedBox(w, "Morsel", {0.1f, 0});
    }};
    journal().clear();
    eaten.step();
    EXPECT_EQ(contactsOf("Eater").size(), 1u);
    EXPECT_EQ(contactsOf("Morsel").size(), 1u);
}

TEST(Contacts, LayersAndMasksChooseWhoMeets) {
    struct Case {
        int layerA;
        uint32_t maskA;
        int layerB;
        uint32_t maskB;
        bool meet;
    };
    const Case cases[] = {
        {0, layers::all, 0, layers::all, true},
        {3, 1u << 5, 5, 1u << 3, true},
        {3, 1u << 5, 5, 0, false},           // B does not look for A's layer
        {3, 1u << 4, 5, layers::all, false}, // A does not look for B's layer
        {31, 1u << 31, 31, 1u << 31, true},
    };
    for (const Case& c : cases) {
        Harness h{[&](World& w) {
            Collider2D* a = probedBox(w, "A", {0, 0}).object().get<Collider2D>();
            a->setLayer(c.layerA);
            a->setMask(c.maskA);
            Collider2D* b = probedBox(w, "B", {0.5f, 0}).object().get<Collider2D>();
            b->setLayer(c.layerB);
            b->setMask(c.maskB);
        }};
        journal().clear();
        h.step();
        EXPECT_EQ(contactsOf("A").size(), c.meet ? 1u : 0u) << "layers " << c.layerA << " and " << c.layerB;
    }
}

TEST(Contacts, CirclesAndBoxes) {
    struct Case {
        Vec2 circleAt;
        bool meet;
    };
    // A unit box at the origin and a circle of radius 0.5: corners need the true distance.
    for (Case c : {Case{{1.0f, 0}, true}, Case{{0.85f, 0.85f}, true}, Case{{0.9f, 0.9f}, false}}) {
        Harness h{[&](World& w) {
            probedBox(w, "Box", {0, 0});
            GameObject& o = w.create("Circle");
            o.transform().setPosition({c.circleAt, 0});
            o.add<CircleCollider2D>().setRadius(0.5f);
        }};
        journal().clear();
        h.step();
        EXPECT_EQ(contactsOf("Box").size(), c.meet ? 1u : 0u) << c.circleAt.x << ", " << c.circleAt.y;
    }
}

TEST(Contacts, ShapesFollowParentsResizesAndLayerChangesMadeAtRunTime) {
    // Each change below is the only thing that moves a probe into the wall: a shape kept from an
    // earlier frame would miss it.
    Ref<GameObject> carrier, grower, swapper;
    Harness h{[&](World& w) {
        probedBox(w, "Wall", {0, 0});
        carrier = w.create("Carrier");
        carrier->transform().setPosition({5, 0, 0});
        GameObject& child = w.create("Child", carrier.get());
        child.transform().setLocalPosition({0, 0, 0});
        child.add<Probe>("Child").recordUpdates = false;
        child.add<BoxCollider2D>().setSize({0.2f, 0.2f});
        grower = probedBox(w, "Grower", {0, 3}, {0.2f, 0.2f}).object();
        swapper = probedBox(w, "Swapper", {-0.3f, -0.5f}).object();
        swapper->get<Collider2D>()->setLayer(4);
        swapper->get<Collider2D>()->setMask(1u << 4);
    }};
    h.step(2);
    ASSERT_TRUE(contactsOf("Wall").empty());
    carrier->transform().setPosition({0.7f, 0, 0}); // the child's box: x 0.6 to 0.8
    h.step(2);
    ASSERT_TRUE(contactsOf("Child").empty());
    carrier->transform().setLocalScale({3, 3, 1}); // now x 0.4 to 1.0: into the wall
    h.step(2);
    EXPECT_EQ(contactsOf("Child"), (std::vector<std::string>{"Child:contact Wall"}));
    grower->get<BoxCollider2D>()->setSize({0.2f, 5.2f}); // down to y 0.4
    h.step(2);
    EXPECT_EQ(contactsOf("Grower"), (std::vector<std::string>{"Grower:contact Wall"}));
    swapper->get<Collider2D>()->setMask(layers::all);
    swapper->get<Collider2D>()->setLayer(0);
    h.step(2);
    EXPECT_EQ(contactsOf("Swapper"), (std::vector<std::string>{"Swapper:contact Wall"}));
}

TEST(Rigidbody, VelocityMovesActiveBodiesInGameTime) {
    Ref<GameObject> moving, idle;
    Harness h{[&](World& w) {
        moving = w.create("Moving");
        moving->add<Rigidbody2D>().velocity = {1, -2};
        idle = w.create("Idle");
        idle->add<Rigidbody2D>().velocity = {1, 0};
        idle->setActive(false);
    }};
    h.step(60);
    EXPECT_NEAR(moving->transform().position().x, 1, 1e-3);
    EXPECT_NEAR(moving->transform().position().y, -2, 1e-3);
    EXPECT_EQ(idle->transform().position().x, 0) << "inactive bodies stay put";
    h.world().setTimeScale(0);
    h.step(30);
    EXPECT_NEAR(moving->transform().position().x, 1, 1e-3);
}

TEST(Rigidbody, MovingBodiesMeetTriggers) {
    Harness h{[&](World& w) {
        probedBox(w, "Target", {0, 0});
        Probe& shot = probedBox(w, "Shot", {0, -3}, {0.2f, 0.2f});
        shot.object().add<Rigidbody2D>().velocity = {0, 6};
    }};
    journal().clear();
    h.stepSeconds(1);
    EXPECT_EQ(contactsOf("Target"), (std::vector<std::string>{"Target:contact Shot"}));
}

// ---------------------------------------------------------------- broadphase

namespace {

std::vector<BroadShape> randomScene(Random& r, int count) {
    std::vector<BroadShape> shapes;
    for (int i = 0; i < count; ++i) {
        BroadShape s;
        const int kind = r.range(0, 10);
        // Mostly small shapes, some that span a few cells, some that span very many.
        const float size = kind < 6   ? r.range(0.05f, 0.6f)
                           : kind < 9 ? r.range(0.6f, 3.0f)
                                      : r.range(3.0f, 40.0f);
        const Vec2 c{r.range(-12.0f, 12.0f), r.range(-12.0f, 12.0f)};
        if (r.range(0, 2) == 0) {
            s.radius = size / 2;
            s.center = c;
            s.box = Rect{c.x - s.radius, c.y - s.radius, size, size};
        } else {
            const float h = size * r.range(0.1f, 1.0f);
            s.box = Rect{c.x - size / 2, c.y - h / 2, size, h};
            s.center = c;
        }
        s.layerBit = 1u << r.range(0, 4);
        s.mask = r.range(0, 5) == 0 ? uint32_t(r.range(0, 16)) : layers::all;
        shapes.push_back(s);
    }
    return shapes;
}

} // namespace

TEST(Broadphase, FindsExactlyTheBruteForcePairsOnRandomScenes) {
    Broadphase grid; // one instance: buffers reused from scene to scene
    Random r(2024);
    std::vector<ShapePair> fast, slow;
    size_t total = 0;
    for (int scene = 0; scene < 60; ++scene) {
        std::vector<BroadShape> shapes = randomScene(r, scene % 3 == 0 ? 40 : 400);
        grid.findPairs(shapes, fast);
        bruteForcePairs(shapes, slow);
        ASSERT_EQ(fast, slow) << "scene " << scene;
        total += slow.size();
    }
    EXPECT_GT(total, 1000u) << "the scenes should be crowded enough to mean something";
}

TEST(Broadphase, EdgesOnCellBordersAndFarAwayShapes) {
    Broadphase grid;
    std::vector<BroadShape> shapes;
    auto boxAt = [](float x, float y, float w, float h) {
        BroadShape s;
        s.box = Rect{x, y, w, h};
        s.center = {x + w / 2, y + h / 2};
        return s;
    };
    shapes.push_back(boxAt(0, 0, 0.5f, 0.5f));    // ends exactly on a cell border...
    shapes.push_back(boxAt(0.5f, 0, 0.5f, 0.5f)); // ...where this one begins: touching counts
    shapes.push_back(boxAt(-1, -1, 0.5f, 0.5f));  // negative cells
    shapes.push_back(boxAt(-0.5f, -0.5f, 0.1f, 0.1f));
    shapes.push_back(boxAt(-1e9f, -1e9f, 2e9f, 2e9f)); // covers everything
    shapes.push_back(boxAt(-1e9f, 0.2f, 2e9f, 0.1f));  // a strip billions of cells long
    shapes.push_back(boxAt(3e9f, 3e9f, 1, 1));         // far away
    std::vector<ShapePair> fast, slow;
    grid.findPairs(shapes, fast);
    bruteForcePairs(shapes, slow);
    EXPECT_EQ(fast, slow);
}

TEST(Broadphase, KeepsFindingTheBruteForcePairsAsShapesMoveBetweenCalls) {
    // One crowded scene stepped many times, only some shapes moving (to other cells or within
    // their own), others still: the kept grids must follow every move and nothing else.
    Broadphase grid;
    Random r(77);
    std::vector<BroadShape> shapes = randomScene(r, 600);
    for (size_t i = 0; i < 5; ++i) shapes[i].layerBit = 1u << 6; // a small side: tested directly
    std::vector<ShapePair> fast, slow;
    for (int frame = 0; frame < 40; ++frame) {
        for (size_t i = 0; i < shapes.size(); i += size_t(frame % 4 + 2)) {
            const Vec2 d{r.range(-0.3f, 0.3f), r.range(-0.3f, 0.3f)};
            shapes[i].box.x += d.x;
            shapes[i].box.y += d.y;
            shapes[i].center += d;
        }
        if (frame % 10 == 5) shapes[42].layerBit = 0; // leaves for a while
        if (frame % 10 == 8) shapes[42].layerBit = 1;
        grid.findPairs(shapes, fast);
        bruteForcePairs(shapes, slow);
        ASSERT_EQ(fast, slow) << "frame " << frame;
    }
}

TEST(Broadphase, ToldWhichShapesChangedFindsWhatAScanFinds) {
    // Shapes change layer and mask between calls, and only those are listed (out of order, some
    // twice); some frames list most of the scene. A small side meets a long stretch of
    // consecutive shapes with edges that touch exactly, and a box that is not a number.
    Broadphase told;
    Random r(91);
    std::vector<BroadShape> shapes = randomScene(r, 500);
    for (size_t i = 0; i < 3; ++i) shapes[i].layerBit = 1u << 7; // the small side
    for (size_t i = 100; i < 300; ++i) {
        shapes[i].layerBit = 1u << 8; // one stretch for it to meet
        shapes[i].mask = layers::all;
    }
    shapes[0].box = Rect{0, 0, 1, 1};
    shapes[101].box = Rect{1, 0.5f, 0.2f, 0.2f}; // its left edge on the small shape's right edge
    shapes[102].box = Rect{-0.2f, 1, 0.2f, 0.2f}; // corner to corner
    shapes[103].box = Rect{std::numeric_limits<float>::quiet_NaN(), 0, 1, 1};
    std::vector<uint32_t> changed;
    for (uint32_t i = 0; i < shapes.size(); ++i) changed.push_back(i); // all new
    std::vector<ShapePair> fast, slow;
    for (int frame = 0; frame < 30; ++frame) {
        const int changes = frame % 10 == 9 ? 400 : r.range(0, 12);
        for (int k = 0; k < changes; ++k) {
            const uint32_t i = uint32_t(r.range(3, 500));
            shapes[i].layerBit = r.range(0, 6) == 0 ? 0 : 1u << r.range(0, 9);
            shapes[i].mask = r.range(0, 3) == 0 ? uint32_t(r.range(0, 512)) : layers::all;
            changed.push_back(i);
            if (k % 3 == 0) changed.push_back(i);
        }
        for (BroadShape& s : shapes) { // everything moves a little, as a frame does
            s.box.x += 0.01f;
            s.center.x += 0.01f;
        }
        told.findPairs(shapes, changed, fast);
        EXPECT_TRUE(changed.empty());
        bruteForcePairs(shapes, slow);
        ASSERT_EQ(fast, slow) << "frame " << frame;
    }
}

namespace {
/// The pairs a broadphase that kept its lists from earlier calls finds in `shapes`, checked to
/// come out exactly as one that sees the shapes for the first time finds them, order included.
void findLikeAFreshStart(Broadphase& kept, const std::vector<BroadShape>& shapes,
                         std::vector<ShapePair>& pairs) {
    kept.findPairs(shapes, pairs);
    Broadphase firstTime;
    firstTime.sortPairs = false;
    std::vector<ShapePair> fresh;
    firstTime.findPairs(shapes, fresh);
    ASSERT_EQ(pairs, fresh);
}
} // namespace

TEST(Broadphase, ShapesThatMovedComeOutInTheOrderAFreshFilingGives) {
    // Contacts are delivered in the order pairs are found, so a grid that follows moves must
    // find them in the same order as one that files the same shapes for the first time.
    Broadphase kept;
    kept.sortPairs = false;
    Random r(31);
    std::vector<BroadShape> shapes = randomScene(r, 700);
    std::vector<ShapePair> followed;
    for (int frame = 0; frame < 30; ++frame) {
        for (size_t i = 0; i < shapes.size(); i += size_t(frame % 5 + 1)) { // a fifth to all move
            const Vec2 d{r.range(-0.2f, 0.2f), r.range(-0.2f, 0.2f)};
            shapes[i].box.x += d.x;
            shapes[i].box.y += d.y;
            shapes[i].center += d;
        }
        if (frame % 7 == 3) shapes[size_t(frame)].layerBit = 0;     // leaves
        if (frame % 7 == 5) shapes[size_t(frame - 2)].layerBit = 2; // comes back on another layer
        ASSERT_NO_FATAL_FAILURE(findLikeAFreshStart(kept, shapes, followed)) << "frame " << frame;
    }
}

TEST(Broadphase, KeptLayerListsFollowMaskChangesAndShapesThatGoOrCome) {
    // The lists of each layer's shapes and the layers' masks are kept from call to call: masks
    // that change (so layers that met stop meeting, and the other way), shapes that leave or come
    // back and a list of shapes that shrinks and grows must all give what a fresh start gives.
    Broadphase kept;
    kept.sortPairs = false;
    Random r(4242);
    std::vector<BroadShape> shapes = randomScene(r, 500);
    std::vector<ShapePair> followed, slow;
    for (int frame = 0; frame < 40; ++frame) {
        for (int k = 0; k < 25; ++k) {
            BroadShape& s = shapes[size_t(r.range(0, int(shapes.size())))];
            s.mask = r.range(0, 3) == 0 ? uint32_t(r.range(0, 16)) : layers::all;
            if (r.range(0, 4) == 0) s.layerBit = r.range(0, 3) == 0 ? 0u : 1u << r.range(0, 4);
        }
        if (frame % 10 == 4) shapes.resize(shapes.size() - 120); // the last ones go...
        if (frame % 10 == 7) {                                   // ...and others take their places
            std::vector<BroadShape> more = randomScene(r, 120);
            shapes.insert(shapes.end(), more.begin(), more.end());
        }
        ASSERT_NO_FATAL_FAILURE(findLikeAFreshStart(kept, shapes, followed)) << "frame " << frame;
        bruteForcePairs(shapes, slow);
        std::sort(followed.begin(), followed.end());
        ASSERT_EQ(followed, slow) << "frame " << frame;
    }
}

namespace {
/// Shapes of a list kept in rows instead, as the world's flights keep theirs: `rowOf` names each
/// shape's row (or none), rows in another order than the shapes and with holes between them. The
/// list entries of those shapes keep only their layer, mask and row; their boxes are spoiled, so a
/// broadphase that read them there would go wrong.
struct KeptInRows {
    std::vector<FlightBlock> blocks;
    std::vector<float> radius;
    std::vector<uint32_t> shape;
    std::vector<BroadShape> list;
    RowShapes rows() const { return RowShapes{blocks.data(), radius.data(), shape.data()}; }
};
KeptInRows keepInRows(const std::vector<BroadShape>& shapes, const std::vector<uint32_t>& rowOf) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    KeptInRows k;
    k.list = shapes;
    uint32_t rowCount = 0;
    for (uint32_t r : rowOf)
        if (r != BroadShape::inList) rowCount = std::max(rowCount, r + 1);
    k.blocks.resize((rowCount + 7) / 8);
    for (FlightBlock& b : k.blocks)
        for (float* field : {b.minX, b.minY, b.maxX, b.maxY}) std::fill(field, field + 8, nan);
    k.radius.assign(rowCount, 0);
    k.shape.assign(rowCount, 0);
    for (uint32_t i = 0; i < shapes.size(); ++i) {
        const uint32_t r = rowOf[i];
        if (r == BroadShape::inList) continue;
        const BroadShape& s = shapes[i];
        FlightBlock& b = k.blocks[r / 8];
        const uint32_t lane = r % 8;
        b.x[lane] = s.center.x;
        b.y[lane] = s.center.y;
        b.minX[lane] = s.box.x;
        b.minY[lane] = s.box.y;
        b.sizeX[lane] = s.box.width;
        b.sizeY[lane] = s.box.height;
        b.maxX[lane] = s.box.x + s.box.width;
        b.maxY[lane] = s.box.y + s.box.height;
        k.radius[r] = s.radius;
        k.shape[r] = i;
        k.list[i].row = r;
        k.list[i].box = Rect{nan, nan, nan, nan};
        k.list[i].center = Vec2{nan, nan};
    }
    return k;
}
} // namespace

TEST(Broadphase, ShapesKeptInRowsComeOutAsTheyWouldFromTheList) {
    // Whether a shape sits in the list or in a row, and in which row, must change nothing of the
    // answer, order included: with a small side against shapes in rows (the aircraft and the
    // bullets), shapes in rows as the small side, crowded layers on grids, shapes going between
    // the list and rows from call to call, at every lane width.
    const LaneWidth widest = widestLanes();
    for (LaneWidth width : {LaneWidth::one, LaneWidth::four, LaneWidth::eight}) {
        if (uint8_t(width) > uint8_t(widest)) continue;
        SCOPED_TRACE(int(width));
        useLanes(width);
        Broadphase kept;
        kept.sortPairs = false;
        Random r(808);
        std::vector<BroadShape> shapes = randomScene(r, 600);
        for (size_t i = 0; i < 600; ++i) {
            if (i < 4 || (i >= 300 && i < 310)) shapes[i].layerBit = 1u << (i < 4 ? 6 : 8); // two small sides
            if (i >= 4 && i < 300) shapes[i].layerBit = 1u << 7;                            // bullets
            if (i < 310) shapes[i].mask = layers::all;
        }
        std::vector<uint32_t> changed;
        std::vector<ShapePair> found, fresh;
        for (int frame = 0; frame < 24; ++frame) {
            for (size_t i = 0; i < shapes.size(); i += size_t(frame % 3 + 1)) {
                const Vec2 d{r.range(-0.2f, 0.2f), r.range(-0.2f, 0.2f)};
                shapes[i].box.x += d.x;
                shapes[i].box.y += d.y;
                shapes[i].center += d;
            }
            // Most shapes of the small sides' layers and a third of the rest go into rows, in a
            // shuffled order, every other row a hole.
            std::vector<uint32_t> inRows;
            for (uint32_t i = 0; i < shapes.size(); ++i)
                if ((i >= 4 && i < 310) ? (i + uint32_t(frame)) % 7 != 0 : (i + uint32_t(frame)) % 3 == 0)
                    inRows.push_back(i);
            for (size_t k = inRows.size(); k > 1; --k)
                std::swap(inRows[k - 1], inRows[size_t(r.range(0, int(k)))]);
            std::vector<uint32_t> rowOf(shapes.size(), BroadShape::inList);
            for (size_t k = 0; k < inRows.size(); ++k) rowOf[inRows[k]] = uint32_t(2 * k + size_t(frame % 2));
            const KeptInRows view = keepInRows(shapes, rowOf);
            const RowShapes rows = view.rows();
            changed.clear();
            for (uint32_t i = 0; i < shapes.size(); ++i) changed.push_back(i);
            kept.findPairs(view.list, changed, found, &rows);
            Broadphase firstTime;
            firstTime.sortPairs = false;
            firstTime.findPairs(shapes, fresh);
            ASSERT_EQ(found, fresh) << "frame " << frame;
        }
    }
    useLanes(widest);
}

TEST(Contacts, AColliderTakingAFreedSlotStartsItsOwnContact) {
    // A bullet that goes and a new one that takes its place in the shape table, at the same spot,
    // between two frames: the pair of places is the same, the pair of colliders is not.
    Ref<GameObject> first;
    Harness h{[&](World& w) {
        probedBox(w, "Enemy", {0, 0});
        first = probedBox(w, "First", {0.2f, 0}).object();
    }};
    journal().clear();
    h.step();
    ASSERT_EQ(contactsOf("Enemy"), (std::vector<std::string>{"Enemy:contact First"}));
    h.world().destroy(*first, 0.001f); // still there in the next frame's contacts, gone at its end
    h.step();
    ASSERT_FALSE(first.alive());
    probedBox(h.world(), "Second", {0.2f, 0});
    h.step();
    EXPECT_EQ(contactsOf("Enemy"), (std::vector<std::string>{"Enemy:contact First", "Enemy:contact Second"}));
    EXPECT_EQ(contactsOf("Second"), (std::vector<std::string>{"Second:contact Enemy"}));
}
