// What the level's big enemies fire at the plane, with the real scene data: the C-130's two rings
// and the fighter's volley, seen from the plane.

#include "enemies/fighter_enemy.h"
#include "platform/widgets.h"
#include "player/player.h"
#include "projectiles/bullets1.h"
#include "scenes/scenes.h"
#include "spawning/spawn_manager.h"
#include "testing/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv::test {
namespace {

/// The "Level" scene with its spawn manager gone, so only the enemies a test places fly.
struct QuietLevel {
    Harness h{scenes::registerAll, "Level"};
    Ref<GameObject> c130;    ///< the level's C-130 template
    Ref<GameObject> fighter; ///< the level's fighter template
    QuietLevel() {
        h.step();
        SpawnManager* spawner = SpawnManager::Instance.get();
        if (!spawner) {
            ADD_FAILURE() << "the level has no spawn manager";
            return;
        }
        c130 = spawner->c130EnemyTemplate;
        fighter = spawner->fighterEnemyTemplate;
        h.world().destroy(spawner->object()); // the templates stay
        h.step();
    }
    bool ready() const { return c130.alive() && fighter.alive(); }
    GameObject& plane() { return Player::Instance->object(); }
    float health() { return Player::Instance->playerHealth->get<Slider>()->value(); }
};

/// A ring bullet in flight: which fan it belongs to and its direction in degrees clockwise from up.
struct RingShot {
    int fan;
    float degrees;
    Vec3 position;
};

std::vector<RingShot> ringsInFlight(World& w) {
    std::vector<RingShot> out;
    for (GameObject* o : w.sceneObjects()) {
        const Bullets1* b = o->get<Bullets1>();
        if (!b || !o->activeInHierarchy()) continue;
        const Vec3 d = o->transform().rotation() * Vec3{b->moveDirection, 0};
        float deg = std::atan2(d.x, d.y) * 180 / 3.1415927f;
        if (deg < 0) deg += 360;
        out.push_back({o->name() == "RingBullet1" ? 1 : 2, deg, o->transform().position()});
    }
    return out;
}

/// Degrees clockwise from up of the way from `from` to `to`.
float bearing(Vec3 from, Vec3 to) {
    float deg = std::atan2(to.x - from.x, to.y - from.y) * 180 / 3.1415927f;
    return deg < 0 ? deg + 360 : deg;
}

// Two rings that interleave (no stacked pairs that cost double), centred on the plane wherever it
// is: below the C-130, off to its right, or close by on its left.
TEST(C130Rings, TwoInterleavedFansOpenTowardThePlane) {
    for (Vec3 planeAt : {Vec3{0, -3, 0}, Vec3{1.8f, -2, 0}, Vec3{-2, 0.3f, 0}}) {
        SCOPED_TRACE("plane at " + std::to_string(planeAt.x) + ", " + std::to_string(planeAt.y));
        QuietLevel level;
        ASSERT_TRUE(level.ready());
        level.plane().transform().setPosition(planeAt);
        World& w = level.h.world();
        w.clone(*level.c130, {0, 2.5f, 0}, level.c130->transform().rotation());
        std::vector<RingShot> shots;
        for (int frame = 0; frame < 5 * 60 && shots.empty(); ++frame) {
            level.h.step();
            shots = ringsInFlight(w);
        }
        ASSERT_EQ(shots.size(), 21u) << "fan 1 of 11, fan 2 of 10";
        // In the frame they are fired every ring bullet is still at the emitter.
        const float toPlane = bearing(shots[0].position, planeAt);
        auto offCentre = [&](const RingShot& s) { return std::fmod(s.degrees - toPlane + 540, 360) - 180; };
        std::sort(shots.begin(), shots.end(),
                  [&](const RingShot& a, const RingShot& b) { return offCentre(a) < offCentre(b); });
        for (size_t i = 0; i < shots.size(); ++i) {
            EXPECT_EQ(shots[i].fan, i % 2 == 0 ? 1 : 2) << "bullet " << i << " in angle order";
            EXPECT_LE(std::abs(offCentre(shots[i])), 90.01f)
                << "bullet " << i << " opens away from the plane";
            if (i > 0) {
                EXPECT_GT(offCentre(shots[i]) - offCentre(shots[i - 1]), 8.9f) << "bullet " << i;
            }
        }
        EXPECT_NEAR(offCentre(shots[10]), 0, 0.5f) << "the middle bullet flies at the plane";
    }
}

// A still plane anywhere under a fighter is under at most two columns of its volley (a fighter
// bullet costs 20), and the volley still bites.
TEST(FighterVolley, HitsAStillPlaneWithAtMostTwoBullets) {
    int most = 0;
    for (int step = -26; step <= 26; ++step) {
        const float offset = 0.05f * float(step);
        QuietLevel level;
        ASSERT_TRUE(level.ready());
        World& w = level.h.world();
        const GameObject& templ = *level.fighter;
        const Vec3 plane = level.plane().transform().position();
        GameObject& fighter = w.clone(templ, {plane.x + offset, 1, 0}, templ.transform().rotation());
        fighter.get<FighterEnemy>()->Speed = 0; // it hovers, so only the volley reaches the plane
        level.h.stepSeconds(3.5);               // the first volley comes 2 s in
        ASSERT_EQ(level.h.clonesOf("FighterEnemyBullet"), 5);
        const int hits = int(std::lround((100 - level.health()) / 20));
        EXPECT_LE(hits, 2) << "fighter " << offset << " to the side";
        most = std::max(most, hits);
    }
    EXPECT_EQ(most, 2);
}

} // namespace
} // namespace zv::test
