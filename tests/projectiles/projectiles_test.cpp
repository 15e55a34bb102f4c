// Bullets of every class, the pool, falling pickups, aim points and radial fire.
#include "tests/level/level_fixture.h"

#include "projectiles/attack_points.h"
#include "projectiles/bullet.h"
#include "projectiles/bullet_pool.h"
#include "projectiles/bullets1.h"
#include "projectiles/fire_bullets1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace zv;
using zv::testing::LevelRun;

namespace {
// A started level to place bullets and pickups in. The step gives the aircraft and the level's own
// objects their first frame before a test adds anything.
struct Range : LevelRun {
    Range() { h.step(); }
    // Builds an object that carries only the bullet class B. Its first frame comes with the
    // caller's next step, so a test can still set fields or add a Rigidbody2D before the bullet
    // starts.
    template <class B> GameObject& shot(Vec3 at, Quat rotation = identityRotation()) {
        GameObject& o = world().create("Shot");
        o.add<B>();
        o.transform().setPosition(at);
        o.transform().setRotation(rotation);
        return o;
    }
    /// Frames until `o` is destroyed (at most `limit`), and where it was in its last frame.
    int framesToLeave(GameObject& o, Vec3& last, int limit = 2000) {
        // Once the object is destroyed `o` must not be touched again; the Ref can still be asked
        // whether it is alive.
        Ref<GameObject> ref = o;
        for (int frame = 1; frame <= limit; ++frame) {
            // Read before the step, so `last` ends as the position before the frame that removed
            // the object.
            last = o.transform().position();
            h.step();
            if (!ref.alive()) return frame;
        }
        // The object outlived the limit. Callers that need it gone must check for a positive
        // result.
        return -1;
    }
};

// The length of one step in seconds. A bullet at speed 6 moves 6 / 60 = 0.1 units per frame, which
// the edge tests use to place objects exactly.
constexpr float frame = 1.0f / 60.0f;
} // namespace

TEST(BulletFamily, EachClassFliesItsWayAndLeavesByItsOwnEdge) {
    struct Case {
        const char* name;
        std::function<GameObject&(Range&)> make;
        Vec3 perSecond; ///< movement over one second
        bool top;       ///< leaves through the top edge
    };
    const Case cases[] = {
        {"PlayerBullet",
         [](Range& r) -> GameObject& {
             // It starts low because it covers 6 units in the measured second: from -2 it reaches
             // 4, while from 0 it would pass the top edge at 5 and be removed before it is
             // measured.
             return r.shot<PlayerBullet>({0, -2, 0});
         },
         {0, 6, 0},
         true},
        {"FighterEnemyBullet",
         [](Range& r) -> GameObject& {
             return r.shot<FighterEnemyBullet>({0, 0, 0});
         },
         {0, -5, 0},
         false},
        {"c130FrontBullet",
         [](Range& r) -> GameObject& {
             return r.shot<c130FrontBullet>({0, 0, 0});
         },
         {0, -5, 0},
         false},
        {"c130LeftBullet",
         [](Range& r) -> GameObject& {
             return r.shot<c130LeftBullet>({0, 0, 0});
         },
         {-5, -5, 0},
         false},
        {"c130RightBullet",
         [](Range& r) -> GameObject& {
             return r.shot<c130RightBullet>({0, 0, 0});
         },
         {5, -5, 0},
         false},
        {"HelicopterEnemyBullet",
         [](Range& r) -> GameObject& {
             GameObject& o = r.shot<HelicopterEnemyBullet>({0, 0, 0});
             // This class takes its direction from the field, so it has to be set before the first
             // step. A unit vector straight down gives 0.5 units per second.
             o.get<HelicopterEnemyBullet>()->startRotation = {0, -1, 0};
             return o;
         },
         {0, -0.5f, 0},
         false},
    };
    for (const Case& c : cases) {
        Range run;
        GameObject& o = c.make(run);
        const Vec3 start = o.transform().position();
        // The second is measured first, because the bullet must still exist when its position is
        // read; its exit is followed afterwards.
        run.h.stepSeconds(1.0);
        const Vec3 p = o.transform().position() - start;
        EXPECT_NEAR(p.x, c.perSecond.x, 1e-3f) << c.name;
        EXPECT_NEAR(p.y, c.perSecond.y, 1e-3f) << c.name;
        Vec3 last;
        ASSERT_GT(run.framesToLeave(o, last, 4000), 0) << c.name;
        // Crossing the edge and being removed fall in the same frame, so the position before that
        // frame is still within the bounds.
        if (c.top)
            EXPECT_LE(last.y, 5.0f) << c.name;
        else
            EXPECT_GE(last.y, -5.0f) << c.name;
    }
}

TEST(BulletFamily, BoundsAreStrict) {
    Range run;
    // Exactly on the edge stays; the first frame beyond it removes.
    GameObject& up = run.shot<PlayerBullet>({0, 5 - 6 * frame, 0});
    Ref<GameObject> upRef = up;
    run.h.step();
    EXPECT_TRUE(upRef.alive());
    run.h.step();
    run.h.step();
    EXPECT_FALSE(upRef.alive());
    GameObject& down = run.shot<FighterEnemyBullet>({0, -4.9f, 0});
    Vec3 last;
    const int frames = run.framesToLeave(down, last);
    // 0.1 units at 5 / 60 per frame take 1.2 frames, so the second frame removes it: -4.9, then
    // about -4.98, then about -5.07.
    EXPECT_EQ(frames, int(std::ceil(0.1f / (5 * frame) + 1e-4f)));
    EXPECT_GE(last.y, -5.0f);
}

TEST(BulletFamily, PlayerBulletsIgnoreTheirSpeedField) {
    Range run;
    GameObject& o = run.shot<PlayerBullet>({0, 0, 0});
    o.get<PlayerBullet>()->speed = 20;
    run.h.stepSeconds(0.5);
    // The fixed speed of 6 gives 3 units in half a second. With the field's 20 it would have been
    // 10.
    EXPECT_NEAR(o.transform().position().y, 3.0f, 1e-3f);
}

TEST(BulletFamily, StraightBulletsStandStillInGameOverAndGoOnAfterAContinue) {
    Range run;
    GameObject& o = run.shot<FighterEnemyBullet>({1, 2, 0});
    GameObject& menu = run.shot<PlayerBulletMainMenu>({-1, -2, 0});
    // Only the flag is set; the run itself goes on, so it can be cleared again below without a
    // continue.
    run.player().gameOver = true;
    run.h.stepSeconds(1.0);
    EXPECT_EQ(o.transform().position(), (Vec3{1, 2, 0}));
    // From -2 at 6 units per second it reaches 4 after one second, the same pace as the player's
    // bullet.
    EXPECT_NEAR(menu.transform().position().y, 4.0f, 1e-3f) << "the menu's bullets never wait for a player";
    run.player().gameOver = false;
    run.h.step();
    EXPECT_LT(o.transform().position().y, 2.0f);
}

TEST(BeginnerEnemyPlaneBullet, FliesAtForceTowardWhereThePlayerWas) {
    Range run;
    const Vec3 target = run.aircraft().transform().position();
    // The offset (3, 4) has length 5, so the unit direction to the player is (-3/5, -4/5). At
    // force 3 the velocity is (-1.8, -2.4).
    GameObject& o = run.shot<BeginnerEnemyPlaneBullet>(target + Vec3{3, 4, 0});
    // The bullet flies by the velocity of this body, so the body has to be there before the first
    // step launches it.
    o.add<Rigidbody2D>();
    run.h.step();
    const Vec2 v = o.get<Rigidbody2D>()->velocity;
    EXPECT_NEAR(v.x, -3 * 3 / 5.0f, 1e-5f);
    EXPECT_NEAR(v.y, -3 * 4 / 5.0f, 1e-5f);
}

TEST(BeginnerEnemyPlaneBullet, StraightAboveThePlayerTurnsEightyOneHundredDegrees) {
    Range run;
    const Vec3 target = run.aircraft().transform().position();
    GameObject& o = run.shot<BeginnerEnemyPlaneBullet>(target + Vec3{0, 2, 0});
    o.add<Rigidbody2D>();
    run.h.step();
    // 8100 = 22 * 360 + 180, so the angle reads back as 180.
    EXPECT_NEAR(o.transform().eulerAngles().z, 180.0f, 0.01f); // 8100 degrees
}

TEST(BeginnerEnemyPlaneBullet, FromThePlayersOwnPositionStaysStill) {
    Range run;
    // The distance to the target is zero, so there is no direction to normalise. The velocity must
    // come out as exactly zero, not as NaN.
    GameObject& o = run.shot<BeginnerEnemyPlaneBullet>(run.aircraft().transform().position());
    o.add<Rigidbody2D>();
    run.h.step();
    EXPECT_EQ(o.get<Rigidbody2D>()->velocity, (Vec2{0, 0}));
}

TEST(BeginnerEnemyPlaneBullet, FiredWhileThePlaneIsHiddenIsRemovedAtOnce) {
    Range run;
    // Ending the run hides the aircraft, so the bullet has no target when it starts and goes in
    // its first frame.
    run.endRun();
    GameObject& o = run.shot<BeginnerEnemyPlaneBullet>({0, 2, 0});
    o.add<Rigidbody2D>();
    Ref<GameObject> ref = o;
    run.h.step();
    EXPECT_FALSE(ref.alive());
}

// ---------------------------------------------------------------- the pool

namespace {
/// A pool of `n` plain bullets in a bare scene (no player: bullets fly whatever happens).
struct PoolScene {
    // Both pools clone the same template. The second is empty unless a test asks for it, which
    // makes the answer for an empty pool testable.
    explicit PoolScene(int n, int n2 = 0)
        : h([n, n2](World& w) {
              GameObject& t = w.createTemplate("Ring");
              t.add<Bullets1>();
              auto& pool = w.create("Pool").add<BulletPool>();
              pool.objectToPool1 = t;
              pool.amountToPool1 = n;
              pool.objectToPool2 = t;
              pool.amountToPool2 = n2;
          }) {
        // The pool is filled in its first frame; before this step there is nothing to hand out.
        h.step();
    }
    Harness h;
    BulletPool& pool() { return *BulletPool::SharedInstance; }
    // Indexes are checked: a wrong one throws instead of reading past the list.
    GameObject& at(size_t i) { return *pool().pooledObjects1.at(i); }
};
} // namespace

TEST(BulletPool, HandsOutInCreationOrderUntilExhausted) {
    PoolScene s{3};
    ASSERT_EQ(s.pool().pooledObjects1.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        GameObject* o = s.pool().GetPooledObject1();
        ASSERT_EQ(o, &s.at(i));
        // The caller takes a bullet by activating it. Until then each lookup returns the same one,
        // so two callers that skip this step would share it.
        EXPECT_EQ(s.pool().GetPooledObject1(), o) << "a lookup reserves nothing";
        o->setActive(true);
    }
    EXPECT_EQ(s.pool().GetPooledObject1(), nullptr);
    s.at(1).setActive(false);
    EXPECT_EQ(s.pool().GetPooledObject1(), &s.at(1));
    s.at(0).setActive(false);
    // The search starts at index 0 each time. Bullet 1 went idle first, yet bullet 0 is handed
    // out.
    EXPECT_EQ(s.pool().GetPooledObject1(), &s.at(0)) << "lowest index wins, whichever went idle first";
    EXPECT_EQ(s.pool().GetPooledObject2(), nullptr) << "an empty pool always answers none";
}

TEST(BulletPool, ABulletIsIdleAgainTwoAndAHalfSecondsAfterItsLatestActivation) {
    PoolScene s{1};
    s.h.stepSeconds(2.0); // the fill's own activation must not cut a later flight short
    GameObject& b = *s.pool().GetPooledObject1();
    b.setActive(true);
    // 4.4 s after the fill, well past the 2.5 s a timer from the fill would have run. The last
    // step brings the flight to 2.55 s, just over its own limit.
    s.h.stepSeconds(2.4);
    EXPECT_TRUE(b.activeSelf());
    s.h.stepSeconds(0.15);
    EXPECT_FALSE(b.activeSelf());
    EXPECT_EQ(s.pool().GetPooledObject1(), &b);
}

TEST(BulletPool, ADestroyedBulletIsReplacedByAFreshIdleClone) {
    PoolScene s{3};
    // Each bullet is activated before the next lookup, so all three get taken. The replacement is
    // then the only idle one, and the lookup below must find it.
    for (int i = 0; i < 3; ++i) s.pool().GetPooledObject1()->setActive(true);
    Ref<GameObject> hit = s.at(1);
    s.h.world().destroy(s.at(1));
    s.h.step();
    EXPECT_FALSE(hit.alive());
    ASSERT_EQ(s.pool().pooledObjects1.size(), 3u);
    for (auto& entry : s.pool().pooledObjects1) EXPECT_TRUE(entry.alive());
    GameObject* next = s.pool().GetPooledObject1();
    ASSERT_NE(next, nullptr);
    // The clone takes the slot of the destroyed bullet instead of going to the end, so the
    // hand-out order is kept.
    EXPECT_EQ(next, &s.at(1));
    EXPECT_FALSE(next->activeSelf());
}

TEST(BulletPool, ALookupInTheFrameOfTheDestroyNeverReturnsTheDyingBullet) {
    PoolScene s{2};
    GameObject& first = *s.pool().GetPooledObject1();
    s.h.world().destroy(first);
    // The destroyed object exists until the step and may still look idle, so the lookup has to
    // pass over it. A bullet activated now would vanish within the same frame.
    GameObject* o = s.pool().GetPooledObject1();
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->isBeingDestroyed());
    s.h.step();
    for (auto& entry : s.pool().pooledObjects1) EXPECT_TRUE(entry.alive());
    EXPECT_EQ(s.pool().pooledObjects1.size(), 2u);
}

TEST(BulletPool, EnemyBulletsDestroyedByThePlayerKeepTheLevelsPoolFull) {
    Range run;
    BulletPool& pool = *BulletPool::SharedInstance;
    const size_t size = pool.pooledObjects1.size();
    ASSERT_GT(size, 0u);
    GameObject* b = pool.GetPooledObject1();
    // Placed on the aircraft before it is activated, so the contact comes at once and the bullet
    // has no time to fly away.
    b->transform().setPosition(run.aircraft().transform().position());
    b->setActive(true);
    Ref<GameObject> ring = b;
    run.h.step(2);
    EXPECT_FALSE(ring.alive()) << "the aircraft's contact handler destroyed it";
    EXPECT_EQ(run.health(), 90);
    // The level keeps firing from this pool for the whole run. Without a replacement it would lose
    // one bullet for each hit on the player.
    EXPECT_EQ(pool.pooledObjects1.size(), size);
    for (auto& entry : pool.pooledObjects1) EXPECT_TRUE(entry.alive());
}

// ---------------------------------------------------------------- radial fire

namespace {
// An emitter at (0, 2) in a started level. It needs a second step, because it is created after the
// first one and must have had its own first frame before a test fires it.
struct Emitter : LevelRun {
    Emitter() {
        h.step();
        GameObject& o = world().create("Emitter");
        o.transform().setPosition({0, 2, 0});
        fire = &o.add<FireBullets1>();
        // Empty pool 1 of the level so every fan starts at index 0.
        h.step();
    }
    FireBullets1* fire = nullptr;
    BulletPool& pool() { return *BulletPool::SharedInstance; }
    // Lists the directions of the active bullets in pool order. Idle bullets are handed out from
    // the lowest index, so in a fresh pool this is also the firing order.
    std::vector<Vec2> flying(std::vector<Ref<GameObject>>& list) {
        std::vector<Vec2> out;
        for (auto& r : list)
            if (r->activeSelf()) out.push_back(r->get<Bullets1>()->moveDirection);
        return out;
    }
};

// Angles run clockwise from straight up, hence sine for x and cosine for y: 90 is (1, 0) to the
// right, 180 is (0, -1) down and 270 is (-1, 0) to the left.
void expectDirections(const std::vector<Vec2>& got, const std::vector<float>& degrees) {
    ASSERT_EQ(got.size(), degrees.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const float r = degrees[i] * 3.1415927f / 180;
        EXPECT_NEAR(got[i].x, std::sin(r), 1e-4f) << "bullet " << i;
        EXPECT_NEAR(got[i].y, std::cos(r), 1e-4f) << "bullet " << i;
    }
}
} // namespace

TEST(RadialFire, DefaultFanIsElevenBulletsFromRightThroughDownToLeft) {
    Emitter e;
    ASSERT_EQ(FireBullets1::Instance.get(), e.fire);
    e.fire->Fire();
    const auto dirs = e.flying(e.pool().pooledObjects1);
    // Ten steps of (270 - 90) / 10 = 18 degrees. Both ends are fired, which makes eleven bullets.
    expectDirections(dirs, {90, 108, 126, 144, 162, 180, 198, 216, 234, 252, 270});
    // Index 5 is the bullet at 180 degrees, straight down, so its whole speed of 3.5 shows in y.
    GameObject& sixth = *e.pool().pooledObjects1[5];
    EXPECT_EQ(sixth.transform().position(), (Vec3{0, 2, 0}));
    e.h.stepSeconds(1.0);
    EXPECT_NEAR(sixth.transform().position().y, 2 - 3.5f, 1e-3f);
}

TEST(RadialFire, FanSizesAndOrder) {
    struct Case {
        int amount;
        float from, to;
        std::vector<float> degrees;
    };
    // An amount of n fires n + 1 bullets: 0 gives one at the start angle, and -1 or less gives
    // none. An end below the start turns the other way, so 2 from 270 to 90 steps by -90. A full
    // circle fires its first direction twice, at 0 and at 360.
    for (const Case& c : {Case{0, 45, 90, {45}}, Case{-1, 90, 270, {}}, Case{-5, 90, 270, {}},
                          Case{2, 270, 90, {270, 180, 90}}, Case{4, 0, 360, {0, 90, 180, 270, 360}}}) {
        Emitter e;
        e.fire->bulletsAmount2 = c.amount;
        e.fire->startAngle2 = c.from;
        e.fire->endAngle2 = c.to;
        e.fire->Fire02();
        expectDirections(e.flying(e.pool().pooledObjects2), c.degrees);
        EXPECT_TRUE(e.flying(e.pool().pooledObjects1).empty()) << "fan 2 draws on pool 2 only";
    }
}

TEST(RadialFire, AnExhaustedPoolSkipsTheRestOfTheFan) {
    Emitter e;
    auto& list = e.pool().pooledObjects1;
    for (size_t i = 5; i < list.size(); ++i) list[i]->setActive(true); // only 0..4 idle
    e.fire->Fire();
    std::vector<Vec2> firstFive;
    for (size_t i = 0; i < 5; ++i) firstFive.push_back(list[i]->get<Bullets1>()->moveDirection);
    expectDirections(firstFive, {90, 108, 126, 144, 162});
    // The default fan wants eleven bullets and gets five. The other six are dropped, and bullets
    // already in flight are not taken back for them.
    EXPECT_EQ(e.pool().GetPooledObject1(), nullptr);
}

TEST(RadialFire, InGameOverRingBulletsStandStillButStillReturnToThePool) {
    Emitter e;
    e.fire->Fire();
    GameObject& b = *e.pool().pooledObjects1[0];
    e.endRun();
    // Read after the run has ended, so movement up to that point does not count.
    const Vec3 at = b.transform().position();
    // Longer than the 2.5 s flight time. The return runs on its own timer, which game over does
    // not hold back; otherwise a continue would find these bullets still taken.
    e.h.stepSeconds(2.6);
    EXPECT_EQ(b.transform().position(), at);
    EXPECT_FALSE(b.activeSelf());
}

// ---------------------------------------------------------------- aim points

// The level is flat: the aim point turns about z only, its down axis toward the plane, wherever
// the plane is (above, beside or below it) and as the plane moves.
TEST(AttackPoints, TurnsItsDownAxisTowardThePlayerInThePlane) {
    Range run;
    GameObject& o = run.world().create("Aim");
    o.add<AttackPoints>();
    // The same object is moved from point to point, so each step must turn it afresh from the
    // rotation the last point left.
    for (Vec3 at : {Vec3{1, 3, 0}, Vec3{-2, 1, 0}, Vec3{0, -3.5f, 0}, Vec3{2.5f, -4, 0}, Vec3{-0.5f, 0, 0}}) {
        o.transform().setPosition(at);
        run.h.step();
        const Quat r = o.transform().rotation();
        const Vec3 d = run.aircraft().transform().position() - at;
        // Only x and y count. The aim point turns its down axis to this direction, and the dot
        // product of two unit vectors is 1 when they agree.
        const Vec3 toPlane = glm::normalize(Vec3{d.x, d.y, 0});
        EXPECT_NEAR(glm::dot(r * Vec3{0, -1, 0}, toPlane), 1.0f, 1e-4f) << "from " << at.x << ", " << at.y;
        // The z axis has to stay put. A turn about x or y could also point the down axis at the
        // plane, but would tip the object out of the flat level.
        EXPECT_NEAR(glm::dot(r * Vec3{0, 0, 1}, Vec3{0, 0, 1}), 1.0f, 1e-5f) << "stays in the plane";
    }
}

TEST(AttackPoints, WithoutAPlaneKeepsItsRotationAndFindsItAgainLater) {
    Range run;
    run.endRun(); // the plane is hidden
    GameObject& o = run.world().create("Aim");
    o.transform().setPosition({1, 3, 0});
    // A rotation no code would set by itself, so a reset to identity would be noticed as well.
    o.transform().setEulerAngles({0, 0, 30});
    const Quat held = o.transform().rotation();
    // Added after the aircraft was hidden, so its first search finds nothing and the reference
    // stays empty.
    auto& aim = o.add<AttackPoints>();
    run.h.stepSeconds(0.5);
    EXPECT_FALSE(aim.player.alive());
    EXPECT_EQ(o.transform().rotation(), held);
    run.h.stepSeconds(0.1);
    // The rating box may have come up by now. It is closed first if it is there, so that the
    // continue button can be pressed.
    if (run.shown("RateBox")) run.h.press("Later");
    ASSERT_TRUE(run.h.press("Continue01GemButton"));
    run.h.step();
    // The search is repeated while the reference is empty, so one frame after the continue the aim
    // point has its target and turns again.
    EXPECT_EQ(aim.player.get(), &run.aircraft());
    EXPECT_NE(o.transform().rotation(), held);
}

// ---------------------------------------------------------------- pickups

TEST(Pickups, FallAtTheirSpeedAndLeaveStrictlyBelowTheBottom) {
    struct Case {
        const char* tag;
        std::function<void(GameObject&)> add;
        float speed;
    };
    const Case cases[] = {{"Coin", [](GameObject& o) { o.add<Coins>(); }, 1.5f},
                          {"Fire03", [](GameObject& o) { o.add<FirePowerup>(); }, 1},
                          {"Live", [](GameObject& o) { o.add<LivePowerup>(); }, 1},
                          {"ArrowBullets", [](GameObject& o) { o.add<BulletTypes>(); }, 1}};
    for (const Case& c : cases) {
        Range run;
        GameObject& o = run.world().create(c.tag);
        c.add(o);
        o.transform().setPosition({2.5f, 0, 0}); // clear of the aircraft
        run.h.stepSeconds(1.0);
        EXPECT_NEAR(o.transform().position().y, -c.speed, 1e-3f) << c.tag;
        // One frame of fall above the edge: for the coin -5 + 1.5 / 60 = -4.975, so the next step
        // lands on -5.
        o.transform().setPosition({2.5f, -5 + c.speed * frame, 0});
        Ref<GameObject> ref = o;
        run.h.step();
        EXPECT_TRUE(ref.alive()) << c.tag << " on the edge stays";
        // Two frames, so that a small rounding error in the first landing cannot decide the
        // result.
        run.h.step();
        run.h.step();
        EXPECT_FALSE(ref.alive()) << c.tag;
    }
}

TEST(Pickups, ATurnedPickupRisesAndIsNeverRemovedByItsOwnRule) {
    Range run;
    GameObject& o = run.world().create("Coin");
    o.add<Coins>();
    o.transform().setPosition({2.5f, -4, 0});
    o.transform().setEulerAngles({0, 0, 180});
    run.h.stepSeconds(10);
    // Pickups fall along their own down axis, so half a turn makes the coin rise: -4 + 1.5 * 10 =
    // 11. It passes the top edge on the way, since only the bottom one removes pickups.
    EXPECT_NEAR(o.transform().position().y, 11.0f, 1e-2f);
}

TEST(Pickups, AtTimeScaleZeroNothingMovesButTheBoundStillApplies) {
    Range run;
    GameObject& coin = run.world().create("Coin");
    coin.add<Coins>();
    coin.transform().setPosition({2.5f, 1, 0});
    GameObject& low = run.world().create("Coin");
    low.add<Coins>();
    low.transform().setPosition({2.5f, -5.5f, 0});
    Ref<GameObject> lowRef = low;
    // Frames still run at time scale 0, only with no time passing. Movement is multiplied by that
    // zero, while the check against the bottom edge uses the position alone.
    run.world().setTimeScale(0);
    run.h.step(3);
    // Compared exactly, because a movement of zero must not change even the last digit.
    EXPECT_EQ(coin.transform().position().y, 1.0f);
    EXPECT_FALSE(lowRef.alive());
}
