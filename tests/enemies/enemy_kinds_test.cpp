// What each kind adds: the beginner shot delays, the fighter's volleys and sensor, the route
// fliers, the helicopter's bursts and rotor, the C-130's two-stage fire.

#include "enemy_fixture.h"
#include "projectiles/bullet_pool.h"
#include "projectiles/bullets1.h"
#include "projectiles/fire_bullets1.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace zv::test {
namespace {

// A level like the one in the conduct test, but without ready-made enemy templates. Each test
// makes the ones it needs and can add objects through `more`. `h` stays the last member because
// its initialiser fills in those above it.
struct KindLevel {
    RunStub run;
    Leftovers left{};
    SpawnManager* spawner = nullptr;
    EventLog events;
    Harness h;
    explicit KindLevel(std::function<void(World&, KindLevel&)> more = {})
        : h{[this, more](World& w) {
              run = makeRunStub(w);
              left = makeLeftovers(w);
              GameObject& s = w.create("SpawnState");
              s.setActive(false);
              spawner = &s.add<SpawnManager>();
              SpawnManager::Instance.replace(*spawner);
              // This runs last, so the callback finds `run`, `left` and `spawner` set. `h` itself
              // is still under construction, so the callback must use the World it is handed and
              // not call w().
              if (more) more(w, *this);
          }} {
        events.watch(h.world());
    }
    // Detached before the members go, since the log asks the world for its time whenever an object
    // is removed.
    ~KindLevel() { h.world().observer = nullptr; }
    World& w() { return h.world(); }
};

TEST(BeginnerPlanes, EachClassFiresOnceAfterItsOwnDelay) {
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE("BeginnerEnemyPlanes" + std::to_string(n));
        KindLevel level;
        GameObject& templ = makeEnemyTemplate(level.w(), Kind::Beginner, level.left, n);
        // The delay grows by 0.4 seconds with each class, from 2.0 for class 1 to 5.6 for class
        // 10.
        const float delay = 2.0f + 0.4f * float(n - 1);
        EXPECT_FLOAT_EQ(templ.get<BeginnerEnemyPlane>()->shotDelay(), delay);
        EXPECT_EQ(templ.get<BeginnerEnemyPlane>()->classNumber(), n);
        placeStill(level.w(), templ, {0, 0, 0});
        // Started in the first frame: the shot is due `delay` later.
        const int shotFrame = 1 + int(std::lround(delay * 60));
        // For class 10, 5.6 seconds are 336 frames, so the shot belongs to frame 337 and the 336
        // before it must pass without one. Rounding in the line above matters because a float
        // product just under 336 would otherwise be cut to 335.
        level.h.step(shotFrame - 1);
        EXPECT_EQ(level.h.clonesOf("Bullet"), 0);
        level.h.step();
        EXPECT_EQ(level.h.clonesOf("Bullet"), 1);
        const auto* shot = level.events.first("clone", "Bullet");
        EXPECT_EQ(shot->position, Vec3(0, -0.3f, 0)); // at attackPointMid
        EXPECT_EQ(shot->rotation, identityRotation());
        // Ten seconds is longer than the longest delay, so a repeating timer would show up as a
        // second bullet.
        level.h.stepSeconds(10);
        EXPECT_EQ(level.h.clonesOf("Bullet"), 1); // once only
    }
}

TEST(BeginnerPlanes, ClassTenGoneAt5Point5SecondsNeverFiredAt5Point7ItHad) {
    // Class 10 fires at 5.6 seconds, so the two lifetimes fall on either side of the shot.
    for (auto [lifetime, shots] : {std::pair{5.5, 0}, std::pair{5.7, 1}}) {
        KindLevel level;
        GameObject& templ = makeEnemyTemplate(level.w(), Kind::Beginner, level.left, 10);
        Ref<GameObject> plane(placeStill(level.w(), templ, {0, 0, 0}));
        level.h.stepSeconds(lifetime);
        level.w().destroy(*plane);
        // These two seconds run past the moment the shot was due. A timer that outlived its plane
        // would fire here and spoil the first case.
        level.h.stepSeconds(2);
        EXPECT_EQ(level.h.clonesOf("Bullet"), shots) << "destroyed at " << lifetime;
    }
}

TEST(BeginnerPlanes, FlyDownTheirOwnUpAxisAtTheirSpeed) {
    KindLevel level;
    GameObject& templ = makeEnemyTemplate(level.w(), Kind::Beginner, level.left);
    templ.get<BeginnerEnemyPlane>()->Speed = 1;
    // The half turn points the plane's up axis down the screen, so a positive speed lowers y.
    GameObject& plane = level.w().clone(templ, {0, 4, 0}, eulerDegrees(0, 0, 180));
    // Sixty frames of 1/60 second at speed 1 cover one unit, from y = 4 to y = 3. The tolerance is
    // too small to hide a missed frame, which would cost about 0.017.
    level.h.step(60); // it moves from its first frame on
    EXPECT_NEAR(plane.transform().position().y, 3, 1e-4);
}

TEST(BeginnerPlanes, SpeedStopsDoublingWhereTheNextStepWouldOverflowEitherWay) {
    // A plane flying up the screen has a negative speed; it doubles away from 0 all the same.
    const int largest = 1 << 30;
    // The positive case goes from 2^28 through 2^29 to 2^30 and stops, because 2^31 does not fit a
    // 32-bit int. The negative side gets one step further, as -2^31 is exactly INT_MIN. The ends
    // therefore differ, and a limit on the absolute value alone would be wrong.
    const std::pair<int, int> cases[] = {
        {largest / 4, largest}, {-largest / 4, INT_MIN}, {-largest, INT_MIN}};
    for (auto [from, settles] : cases) {
        SCOPED_TRACE("from " + std::to_string(from));
        KindLevel level;
        level.run.player->gameOver = true; // standing still; the speed timer goes on
        GameObject& templ = makeEnemyTemplate(level.w(), Kind::Beginner, level.left);
        // The speed is set on the template before cloning, so the plane has it from its first
        // frame.
        templ.get<BeginnerEnemyPlane>()->Speed = from;
        GameObject& plane = placeStill(level.w(), templ, {0, 0, 0});
        // The longest case needs three doublings, so at least one more falls due after the limit
        // and must leave the speed alone.
        level.h.stepSeconds(1200); // at least four steps of at most 300 s
        EXPECT_EQ(plane.get<BeginnerEnemyPlane>()->Speed, settles);
    }
}

TEST(Fighter, FiresAVolleyEveryTwoSecondsButNotDuringGameOver) {
    KindLevel level;
    GameObject& templ = makeEnemyTemplate(level.w(), Kind::Fighter, level.left);
    placeStill(level.w(), templ, {0, 0, 0});
    // The checks fall at 1.99, 2.04, 4.04, 6.04 and 8.04 seconds, each but the first just after a
    // volley is due. The volley at 6 seconds is skipped, not postponed: the one at 8 seconds adds
    // five bullets, not ten.
    level.h.stepSeconds(1.99);
    EXPECT_EQ(level.h.clonesOf("Bullet"), 0);
    level.h.stepSeconds(0.05);
    EXPECT_EQ(level.h.clonesOf("Bullet"), 5);
    level.h.stepSeconds(2);
    EXPECT_EQ(level.h.clonesOf("Bullet"), 10);
    level.run.player->gameOver = true;
    level.h.stepSeconds(2);
    EXPECT_EQ(level.h.clonesOf("Bullet"), 10);
    level.run.player->gameOver = false;
    level.h.stepSeconds(2);
    EXPECT_EQ(level.h.clonesOf("Bullet"), 15);
}

TEST(Fighter, ASensorRemovesItWithExplosionAndCoinButNoSoundOrScore) {
    KindLevel level;
    GameObject& templ = makeEnemyTemplate(level.w(), Kind::Fighter, level.left);
    templ.get<FighterEnemy>()->Speed = 2;
    GameObject& sensor = level.w().create("FighterSensor");
    sensor.setTag("FighterSensor");
    sensor.add<BoxCollider2D>().setSize({6, 0.3f});
    sensor.transform().setPosition({0, -4.5f, 0});
    // The fighter's lower edge starts at -3.25 and the sensor's upper edge is at -4.35. At speed 2
    // they meet after about 0.55 seconds, well before the fighter's centre would pass the limit of
    // -5.
    Ref<GameObject> fighter(level.w().clone(templ, {0, -3, 0}, eulerDegrees(0, 0, 180)));
    level.h.stepSeconds(1);
    EXPECT_FALSE(fighter.alive());
    // The explosion tells this removal from leaving the play area, which gives none.
    EXPECT_EQ(level.h.clonesOf("Blast"), 1);
    EXPECT_EQ(level.h.clonesOf("Coin"), 1);
    EXPECT_EQ(level.run.fighterSound->playCount(), 0);
    EXPECT_EQ(level.run.manager->score, 0);
    EXPECT_TRUE(level.spawner->fighterDestroyed);
}

TEST(Fighter, LeavingThePlayAreaRaisesNoFlag) {
    KindLevel level;
    GameObject& templ = makeEnemyTemplate(level.w(), Kind::Fighter, level.left);
    templ.get<FighterEnemy>()->Speed = 2;
    // With half a unit to go at speed 2, the fighter crosses the limit after about a quarter of a
    // second. There is no sensor in this level to catch it first.
    Ref<GameObject> fighter(level.w().clone(templ, {0, -4.5f, 0}, eulerDegrees(0, 0, 180)));
    level.h.stepSeconds(1);
    EXPECT_FALSE(fighter.alive());
    EXPECT_FALSE(level.spawner->fighterDestroyed);
    EXPECT_EQ(level.h.clonesOf("Blast"), 0);
}

/// Positions of a route flier, frame by frame.
std::vector<Vec3> track(KindLevel& level, GameObject& flier, int frames) {
    std::vector<Vec3> out;
    for (int i = 0; i < frames; ++i) {
        // The step comes before the reading, so entry i is the position after i + 1 frames.
        level.h.step();
        out.push_back(flier.transform().position());
    }
    return out;
}

TEST(RouteFliers, FlyToTheFirstWaypointThenLoopPausingOneFrameAtEach) {
    for (Kind kind : {Kind::Helicopter, Kind::C130}) {
        SCOPED_TRACE(kindName(kind));
        KindLevel level;
        World& w = level.w();
        GameObject& templ = makeEnemyTemplate(w, kind, level.left);
        const Vec3 points[] = {{0, 3, 0}, {1, 3, 0}, {1, 2, 0}};
        std::vector<Ref<GameObject>> route;
        for (Vec3 p : points) route.emplace_back(waypoint(w, p));
        GameObject& flier = w.clone(templ, {0, 5.5f, 0}, identityRotation());
        // The route has to be in place before the first step, as a flier that finds none reports
        // an error and stays where it is.
        setRoute(flier, route);
        const float speed = kind == Kind::Helicopter ? 2.25f : 1.5f;
        // Twelve seconds are plenty for the five visits required below. They need about 6.9 units
        // of flight, which takes the slower C-130 around 4.6 seconds plus the pauses.
        const std::vector<Vec3> path = track(level, flier, 60 * 12);
        // Visits, in order: runs of frames spent on a waypoint (within 0.0001). Each run is the
        // arriving frame plus the one-frame pause in which the next waypoint is chosen.
        struct Visit {
            int waypoint;
            int frames;
        };
        std::vector<Visit> visits;
        // The value -1 stands for being on no waypoint, both here and in `on`.
        int previous = -1;
        for (const Vec3& p : path) {
            int on = -1;
            for (int i = 0; i < 3; ++i)
                if (glm::length(p - points[i]) < 1e-4f) on = i;
            // Consecutive frames on the same waypoint extend the visit in progress. A frame
            // between waypoints sets `previous` back to -1, so coming back later counts as a new
            // visit.
            if (on >= 0 && on == previous)
                visits.back().frames += 1;
            else if (on >= 0)
                visits.push_back({on, 1});
            previous = on;
        }
        ASSERT_GE(visits.size(), 5u);
        for (size_t v = 0; v < visits.size(); ++v) {
            EXPECT_EQ(visits[v].waypoint, int(v % 3)) << "visit " << v;
            // The track may end in the middle of the last visit, so only the earlier ones have a
            // length that can be checked.
            if (v + 1 < visits.size()) {
                EXPECT_EQ(visits[v].frames, 2) << "visit " << v;
            }
        }
        // Between waypoints it moves by Speed x frame time.
        EXPECT_NEAR(glm::length(path[10] - path[9]), speed / 60, 1e-4);
        // The waypoints never moved.
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(route[i]->transform().position(), points[i]);
    }
}

TEST(RouteFliers, AOneWaypointRouteIsReachedAndHeld) {
    KindLevel level;
    World& w = level.w();
    GameObject& templ = makeEnemyTemplate(w, Kind::Helicopter, level.left);
    GameObject& flier = w.clone(templ, {0, 5.5f, 0}, identityRotation());
    setRoute(flier, {waypoint(w, {0.5f, 2, 0})});
    // The waypoint is about 3.5 units away and is reached in roughly 1.6 seconds. The rest of the
    // ten seconds tests the holding.
    const std::vector<Vec3> path = track(level, flier, 60 * 10);
    EXPECT_EQ(path.back(), Vec3(0.5f, 2, 0));
    // A second look 99 frames before the last tells holding the point from merely passing it at
    // the end.
    EXPECT_EQ(path[path.size() - 100], Vec3(0.5f, 2, 0));
    // With a single entry the index has nowhere to go but back to 0.
    EXPECT_EQ(flier.get<HelicopterEnemy>()->nextPosIndex, 0);
}

TEST(Helicopter, DropsABurstEveryFiveSecondsAndEachGoesFiveSecondsLater) {
    KindLevel level;
    GameObject& templ = makeEnemyTemplate(level.w(), Kind::Helicopter, level.left);
    GameObject& rotor = templChild(level.w(), templ, "Rotor", {0, 0, 0});
    // The rotor is added to the template before it is cloned, so the helicopter placed below has
    // its own copy to turn.
    rotor.add<HelicopterBlades>();
    GameObject& heli = placeStill(level.w(), templ, {0, 1, 0});
    auto& h = *heli.get<HelicopterEnemy>();
    level.h.stepSeconds(5.01);
    EXPECT_EQ(level.h.clonesOf("Burst"), 1);
    EXPECT_EQ(h.spawnCounter, 1);
    const auto* burst = level.events.first("clone", "Burst");
    EXPECT_EQ(burst->position, Vec3(0, 0.8f, 0)); // at the burst point
    // The clock is now at 9.91 seconds, just before both the second burst and the removal of the
    // first.
    level.h.stepSeconds(4.9);
    EXPECT_EQ(level.events.count("destroy", "Burst"), 0);
    EXPECT_EQ(level.h.clonesOf("Burst"), 1);
    level.h.stepSeconds(0.2);
    EXPECT_EQ(level.events.count("destroy", "Burst"), 1);
    // clonesOf() counts the clones made so far, not those still alive: it gives 2 although the
    // first burst has gone. The same holds after game over, when the second has had its five
    // seconds too.
    EXPECT_EQ(level.h.clonesOf("Burst"), 2);
    // During game over: no burst, the count stands, the rotor still turns.
    level.run.player->gameOver = true;
    GameObject& spinning = *heli.transform().findChild("Rotor");
    const Quat before = spinning.transform().rotation();
    level.h.stepSeconds(10);
    EXPECT_EQ(level.h.clonesOf("Burst"), 2);
    // The counter is not advanced for bursts that game over holds back.
    EXPECT_EQ(h.spawnCounter, 2);
    EXPECT_NE(spinning.transform().rotation(), before);
}

TEST(Helicopter, TheFirstLiveHelicopterIsTheInstance) {
    KindLevel level;
    GameObject& templ = makeEnemyTemplate(level.w(), Kind::Helicopter, level.left);
    GameObject& first = placeStill(level.w(), templ, {0, 1, 0});
    GameObject& second = placeStill(level.w(), templ, {1, 1, 0});
    // The slot is filled as soon as a helicopter is cloned, with no frame run, and the second one
    // does not push the first out.
    EXPECT_EQ(HelicopterEnemy::Instance.get(), first.get<HelicopterEnemy>());
    level.w().destroy(first);
    // The removal takes effect during the step. Without it, the third helicopter would find the
    // slot still taken.
    level.h.step();
    GameObject& third = placeStill(level.w(), templ, {-1, 1, 0});
    // The second helicopter is still alive but does not inherit the slot. It stays free until the
    // next one is cloned.
    EXPECT_EQ(HelicopterEnemy::Instance.get(), third.get<HelicopterEnemy>());
    (void)second;
}

TEST(C130, FiresFrontVolleysFromTwoSecondsAndRingsTwoSecondsAfterEach) {
    KindLevel level{[](World& w, KindLevel&) {
        GameObject& ring = w.createTemplate("RingBullet");
        ring.add<Bullets1>();
        auto& pool = w.create("Pool").add<BulletPool>();
        // Both pools use one template, so activeRings() can find the bullets of both fans under a
        // single name.
        pool.objectToPool1 = ring;
        pool.objectToPool2 = ring;
        pool.amountToPool1 = pool.amountToPool2 = 40;
    }};
    World& w = level.w();
    GameObject& templ = makeEnemyTemplate(w, Kind::C130, level.left);
    templChild(w, templ, "RingEmitter", {0, 0, 0}).add<FireBullets1>();
    placeStill(w, templ, {0, 1, 0});
    auto activeRings = [&] {
        int n = 0;
        // Bullets waiting in the pool are inactive and must not be counted. clonesOf() would not
        // do here, because pooled bullets are reused and not cloned for each shot.
        for (GameObject* o : w.sceneObjects()) n += o->name() == "RingBullet" && o->activeInHierarchy();
        return n;
    };
    level.h.stepSeconds(1.99);
    EXPECT_EQ(level.h.clonesOf("FrontBullet"), 0);
    level.h.stepSeconds(0.05);
    EXPECT_EQ(level.h.clonesOf("FrontBullet"), 5);
    EXPECT_EQ(activeRings(), 0);
    // The clock reaches 3.99 seconds here and 4.09 after the next step, on either side of the ring
    // that follows the volley at 2 seconds.
    level.h.stepSeconds(1.95);
    EXPECT_EQ(activeRings(), 0);
    level.h.stepSeconds(0.1);
    EXPECT_EQ(activeRings(), 22); // two fans of 11
    // During game over the front volley fires nothing, the rings still come.
    level.run.player->gameOver = true;
    level.h.stepSeconds(4); // past the 6 s volley and the 8 s rings; the 4 s rings are back
    EXPECT_EQ(level.h.clonesOf("FrontBullet"), 5);
    EXPECT_EQ(activeRings(), 22); // the 8 s rings
}

// ---------------------------------------------------------------- bad scene data

std::vector<std::string> errorLines(const Harness& h) {
    // The log covers the harness's whole life, including the building of the scene, so errors
    // raised there are counted as well.
    std::vector<std::string> out;
    for (const auto& line : h.log().lines())
        if (line.level == Log::Level::Error) out.push_back(line.text);
    return out;
}

// A route flier with no route (or a waypoint that is gone) says so once and stays put: it neither
// moves, nor fires, nor drops a burst, and the level goes on.
TEST(BadSceneData, ARouteFlierWithoutAFlyableRouteIsReportedOnceAndDoesNothing) {
    // Without `missingWaypoint` the route is empty. With it the route has two entries, the first
    // of which no longer exists.
    struct Case {
        Kind kind;
        bool missingWaypoint;
    };
    for (Case c :
         {Case{Kind::Helicopter, false}, {Kind::C130, false}, {Kind::Helicopter, true}, {Kind::C130, true}}) {
        SCOPED_TRACE(std::string(kindName(c.kind)) +
                     (c.missingWaypoint ? ", a waypoint gone" : ", no waypoints"));
        KindLevel level;
        World& w = level.w();
        GameObject& templ = makeEnemyTemplate(w, c.kind, level.left);
        std::vector<Ref<GameObject>> route;
        if (c.missingWaypoint) {
            route = {waypoint(w, {1, 1, 0}), waypoint(w, {-1, 1, 0})};
            w.destroy(*route[0]);
            // The waypoint is removed during this step, so the flier meets a dead reference from
            // its very first frame.
            level.h.step();
        }
        GameObject& flier = w.clone(templ, {0, 2, 0}, identityRotation());
        setRoute(flier, route);
        // Long enough for several front volleys, due from 2 seconds on, and two bursts, due every
        // 5. It also gives an error repeated in each frame hundreds of chances to show.
        level.h.stepSeconds(12);
        const std::vector<std::string> errors = errorLines(level.h);
        ASSERT_EQ(errors.size(), 1u);
        // The message has to name the object in quotes, so that whoever set up the scene can find
        // it.
        EXPECT_NE(errors[0].find("'" + templ.name() + "'"), std::string::npos) << errors[0];
        EXPECT_EQ(flier.transform().position(), Vec3(0, 2, 0));
        EXPECT_EQ(level.h.clonesOf("Bullet") + level.h.clonesOf("FrontBullet") + level.h.clonesOf("Burst"),
                  0);
        // It is still an enemy: a bullet costs it health.
        playerBulletAt(w, {0, 2, 0});
        // The clock has run for 12 seconds by now, so the hit also shows that the flier still
        // takes part in collisions after its error.
        level.h.step(2);
        EXPECT_LT(healthOf(flier).value(), 100);
    }
}

TEST(BadSceneData, ABeginnerPlaneClassOutsideOneToTenIsReportedAndAddsNothing) {
    // 0 and 11 are the nearest values outside the range at either end, and -3 covers negative
    // numbers.
    for (int bad : {0, 11, -3}) {
        Harness h{[bad](World& w) {
            GameObject& o = w.create("OddPlane");
            EXPECT_EQ(BeginnerEnemyPlane::addTo(o, bad), nullptr);
            // A refused class must leave the object as it was, with no half-made component on it.
            EXPECT_EQ(o.get<BeginnerEnemyPlane>(), nullptr);
            // A valid class in the same scene shows that the error does not stop the building. Ten
            // is the highest class accepted, and it must add no error line of its own.
            EXPECT_NE(BeginnerEnemyPlane::addTo(w.create("GoodPlane"), 10), nullptr);
        }};
        h.stepSeconds(1);
        const std::vector<std::string> errors = errorLines(h);
        ASSERT_EQ(errors.size(), 1u) << "class " << bad;
        EXPECT_NE(errors[0].find("'OddPlane'"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(std::to_string(bad)), std::string::npos) << errors[0];
    }
}

} // namespace
} // namespace zv::test
