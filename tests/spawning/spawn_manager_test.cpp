// The spawn manager: its timers, its six flags and four chains, spawn positions and the
// difficulty ramp; and the formation root.

#include "tests/enemies/enemy_fixture.h"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

/// A level with a spawn manager whose templates are plain objects (named after what they stand
/// for), so the chains can be watched without enemies of their own. Frame k runs at k/60 s; the
/// manager starts in frame 1, so its timers fall due 3, 30 and 90 s after 1/60 s.
struct SpawnLevel {
    RunStub run;
    SpawnManager* spawner = nullptr;
    GameObject* emptyFormation = nullptr;
    EventLog events;
    Harness h;

    SpawnLevel()
        : h{[this](World& w) {
              run = makeRunStub(w);
              spawner = &w.create("SpawnManager").add<SpawnManager>();
              GameObject& formation = w.createTemplate("Formation");
              formation.add<BeginnerEnemyEmptyParent>();
              formation.transform().setRotation(eulerDegrees(0, 0, 180));
              w.createTemplate("Plane", &formation).transform().setLocalPosition({0.5f, 0, 0});
              spawner->beginnerEnemyPlaneTemplates = {formation};
              spawner->fighterEnemyTemplate = w.createTemplate("Fighter");
              spawner->helicopterEnemyTemplate = w.createTemplate("Helicopter");
              spawner->c130EnemyTemplate = w.createTemplate("C130");
              spawner->coinTemplates = {w.createTemplate("CoinPickup")};
              spawner->liveTemplate = w.createTemplate("LivePickup");
              spawner->bulletTypesTemplates = {w.createTemplate("LookA"), w.createTemplate("LookB")};
              emptyFormation = &w.createTemplate("EmptyFormation");
              emptyFormation->add<BeginnerEnemyEmptyParent>();
          }} {
        events.watch(h.world());
    }
    ~SpawnLevel() { h.world().observer = nullptr; }

    World& w() { return h.world(); }
    int clones(const char* name) const { return h.clonesOf(name); }
    /// Runs frames until frame `frame` has run.
    void runTo(uint64_t frame) {
        while (w().time().frameCount < frame) h.step();
    }
    uint64_t frame() { return w().time().frameCount; }
    /// The newest clone of `name` in the scene.
    GameObject* latest(const char* name) {
        GameObject* found = nullptr;
        for (GameObject* o : w().sceneObjects())
            if (o->name() == name && !o->isBeingDestroyed()) found = o;
        return found;
    }
    /// What a destroyed C-130 does to the flags, and its removal.
    void c130Destroyed() {
        spawner->parentDestroyed = true;
        spawner->c130 = false;
        spawner->c130forc130 = false;
        if (GameObject* c = latest("C130")) w().destroy(*c);
    }
    uint64_t firstCloneFrame(const char* name) const {
        const auto* e = events.first("clone", name);
        return e ? e->frame : 0;
    }
};

TEST(SpawnTimers, PlaceTheFirstFormationHelicopterAndC130On3_30And90Seconds) {
    SpawnLevel level;
    level.runTo(90 * 60 + 10);
    EXPECT_EQ(level.firstCloneFrame("Formation"), 181u);
    EXPECT_EQ(level.firstCloneFrame("Helicopter"), 1801u);
    EXPECT_EQ(level.firstCloneFrame("C130"), 5401u);
    EXPECT_EQ(level.clones("Formation"), 1);
    EXPECT_EQ(level.clones("Helicopter"), 1);
    EXPECT_EQ(level.clones("C130"), 1); // the chain that started with the level brings no second
    EXPECT_TRUE(level.spawner->c130);
    EXPECT_TRUE(level.spawner->c130forc130);
    // The first coin 3 to 5 whole seconds in; a bullet look at 60 s; no life before 120 s.
    const auto* coin = level.events.first("clone", "CoinPickup");
    ASSERT_TRUE(coin);
    EXPECT_GE(coin->time, 3.0);
    EXPECT_LT(coin->time, 6.0);
    EXPECT_EQ(level.clones("LookA") + level.clones("LookB"), 1);
    EXPECT_EQ(level.clones("LivePickup"), 0);
    level.runTo(120 * 60 + 10);
    EXPECT_EQ(level.clones("LivePickup"), 1);
    EXPECT_EQ(level.clones("LookA") + level.clones("LookB"), 2);
}

TEST(SpawnTimers, PlaceNothingWhileTheRunIsOver) {
    SpawnLevel level;
    level.run.player->gameOver = true;
    level.h.stepSeconds(130);
    for (const char* name : {"Formation", "Helicopter", "C130", "CoinPickup", "LivePickup", "LookA", "LookB"})
        EXPECT_EQ(level.clones(name), 0) << name;
    EXPECT_FALSE(level.spawner->c130);
}

TEST(FormationChain, AnEmptiedFormationIsReplacedThreeSecondsLater) {
    SpawnLevel level;
    level.runTo(200);
    ASSERT_EQ(level.clones("Formation"), 1);
    GameObject* formation = level.latest("Formation");
    ASSERT_TRUE(formation);
    // Its plane leaves (unhurt or shot, the root cannot tell): the root reports the next frame.
    level.w().destroy(formation->transform().child(0));
    level.h.step(); // the plane goes at the end of this frame
    level.h.step(); // the root sees no child, raises the flag and goes
    EXPECT_TRUE(level.spawner->parentDestroyed);
    const uint64_t seen = level.frame() + 1; // the manager's next step starts the chain
    level.h.step();
    EXPECT_FALSE(level.spawner->parentDestroyed);
    level.runTo(seen + 180);
    EXPECT_EQ(level.clones("Formation"), 1);
    level.h.step();
    EXPECT_EQ(level.clones("Formation"), 2);
}

TEST(FormationChain, AFormationWithoutPlanesReportsItselfInItsFirstFrame) {
    SpawnLevel level;
    level.runTo(200);
    Ref<GameObject> root(level.w().clone(*level.emptyFormation, {0, 5, 0}, identityRotation()));
    level.h.step();
    EXPECT_FALSE(root.alive());
    level.h.stepSeconds(3.1);
    EXPECT_EQ(level.clones("Formation"), 2); // the timer's and the chain's
}

TEST(FormationChain, AWaitEndingWhileTheTimersC130IsInPlayPlacesNothingUntilItGoes) {
    SpawnLevel level;
    level.runTo(5401 + 10); // the timer's C-130 is in play
    ASSERT_TRUE(level.spawner->c130);
    const int before = level.clones("Formation");
    level.spawner->parentDestroyed = true;
    level.h.stepSeconds(10);
    EXPECT_EQ(level.clones("Formation"), before); // the chain ended without cloning
    EXPECT_FALSE(level.spawner->parentDestroyed);
    level.c130Destroyed();
    level.h.stepSeconds(2.9);
    EXPECT_EQ(level.clones("Formation"), before);
    level.h.stepSeconds(0.2);
    EXPECT_EQ(level.clones("Formation"), before + 1);
}

TEST(FormationChain, AC130ArrivingBetweenItsChecksHoldsTheChainUntilItGoes) {
    SpawnLevel level;
    // The chain's 3 s end in frame 5400: it finds `c130` lowered; the timer places the C-130 in
    // frame 5401, before the chain's wait for `c130` is first tested.
    level.runTo(5219);
    level.spawner->parentDestroyed = true;
    level.runTo(5401 + 60);
    ASSERT_TRUE(level.spawner->c130);
    const int before = level.clones("Formation");
    level.h.stepSeconds(5);
    EXPECT_EQ(level.clones("Formation"), before); // held back
    level.c130Destroyed();
    level.h.step(2);
    EXPECT_EQ(level.clones("Formation"), before + 1); // the held chain, at once
    level.h.stepSeconds(3.1);
    EXPECT_EQ(level.clones("Formation"), before + 2); // and the destruction's own, 3 s later
}

struct ChainCase {
    const char* name;
    bool SpawnManager::*flag;
    const char* enemy;
    double wait;
};
const ChainCase fighterHelicopterChains[] = {
    {"helicopter destroyed", &SpawnManager::helicopterDestroyed, "Fighter", 15},
    {"fighter destroyed", &SpawnManager::fighterDestroyed, "Helicopter", 30},
};

TEST(FighterHelicopterChains, BringTheOtherKindAfterTheirWaitUnlessTheTimersC130IsInPlay) {
    for (const ChainCase& c : fighterHelicopterChains) {
        SCOPED_TRACE(c.name);
        {
            SpawnLevel level;
            level.runTo(1900); // after the first helicopter
            const int before = level.clones(c.enemy);
            level.spawner->*c.flag = true;
            level.h.step();
            EXPECT_FALSE(level.spawner->*c.flag);
            level.h.stepSeconds(c.wait - 0.05);
            EXPECT_EQ(level.clones(c.enemy), before);
            level.h.stepSeconds(0.1);
            EXPECT_EQ(level.clones(c.enemy), before + 1);
            const auto* placed = level.events.first("clone", c.enemy);
            for (const auto& e : level.events.events)
                if (e.what == "clone" && e.name == c.enemy) placed = &e;
            EXPECT_EQ(placed->position.y, 5.5f);
            EXPECT_LE(std::abs(placed->position.x), 0.3f);
        }
        {
            SpawnLevel level;
            level.runTo(5401 + 10);
            const int before = level.clones(c.enemy);
            level.spawner->*c.flag = true;
            level.h.stepSeconds(c.wait + 1);
            EXPECT_EQ(level.clones(c.enemy), before);
            level.c130Destroyed();
            level.h.stepSeconds(c.wait + 1);
            EXPECT_EQ(level.clones(c.enemy), before); // that chain has stopped
        }
    }
}

TEST(C130Chain, OneHelicopterKillBringsAC130AChainWaitAfterEveryC130Destruction) {
    SpawnLevel level;
    level.runTo(40 * 60);
    level.spawner->helicopterDestroyedforC130 = true; // the only helicopter kill of the run, at 40 s
    level.runTo(5401 + 10);
    EXPECT_EQ(level.clones("C130"), 1); // the timer's only: never two at once
    for (int next = 2; next <= 5; ++next) {
        level.h.stepSeconds(20);
        level.c130Destroyed();
        level.h.step();
        EXPECT_TRUE(level.spawner->c130forc130) << "a new chain started for C-130 " << next;
        const double wait = level.spawner->c130Wait(); // 90 s, shorter once the rate has stepped
        level.h.stepSeconds(wait - 0.1);
        EXPECT_EQ(level.clones("C130"), next - 1) << "not before its " << wait << " s";
        level.h.stepSeconds(0.2);
        EXPECT_EQ(level.clones("C130"), next);
        EXPECT_TRUE(level.spawner->helicopterDestroyedforC130) << "the kill is not spent";
        EXPECT_FALSE(level.spawner->c130) << "a chain's C-130 holds no chain back";
    }
}

TEST(C130Chain, WithoutAHelicopterKillItWaitsForOne) {
    SpawnLevel level;
    level.runTo(5401 + 10);
    level.c130Destroyed();
    level.h.stepSeconds(120);
    EXPECT_EQ(level.clones("C130"), 1);
    level.spawner->helicopterDestroyedforC130 = true;
    level.h.step(2);
    EXPECT_EQ(level.clones("C130"), 2);
    // And while that one flies, no second comes, however long it stays.
    level.spawner->helicopterDestroyedforC130 = true;
    level.h.stepSeconds(200);
    EXPECT_EQ(level.clones("C130"), 2);
}

TEST(SpawnPositions, StayInsideTheirRanges) {
    SpawnLevel level;
    World& w = level.w();
    const double end = 3000;
    while (w.time().time < end) {
        level.spawner->parentDestroyed = true;
        level.spawner->helicopterDestroyed = true;
        level.spawner->fighterDestroyed = true;
        level.h.stepSeconds(5);
    }
    struct Range {
        const char* name;
        float xMin, xMax, yMin, yMax;
    };
    const Range ranges[] = {
        {"Formation", -0.3f, 0.3f, 4.5f, 5.5f}, {"Helicopter", -0.3f, 0.3f, 5.5f, 5.5f},
        {"Fighter", -0.3f, 0.3f, 5.5f, 5.5f},   {"C130", -0.3f, 0.3f, 5.5f, 5.5f},
        {"CoinPickup", -1.8f, 1.8f, 5, 5},      {"LivePickup", -2, 2, 5.5f, 5.5f},
        {"LookA", -1.5f, 1.5f, 4.5f, 5.5f},     {"LookB", -1.5f, 1.5f, 4.5f, 5.5f},
    };
    for (const Range& r : ranges) {
        int seen = 0;
        for (const auto& e : level.events.events) {
            if (e.what != "clone" || e.name != r.name) continue;
            ++seen;
            EXPECT_GE(e.position.x, r.xMin) << r.name;
            EXPECT_LE(e.position.x, r.xMax) << r.name;
            EXPECT_GE(e.position.y, r.yMin) << r.name;
            EXPECT_LE(e.position.y, r.yMax) << r.name;
            EXPECT_EQ(e.position.z, 0) << r.name;
        }
        EXPECT_GT(seen, 0) << r.name;
    }
    // Formations keep their template's rotation.
    const auto* f = level.events.first("clone", "Formation");
    EXPECT_NEAR(std::abs(glm::dot(f->rotation, eulerDegrees(0, 0, 180))), 1, 1e-5);
}

TEST(SpawnRates, HalveOnTheirTimersAndShortenTheChainWaitsDownToAFloor) {
    SpawnLevel level;
    SpawnManager& s = *level.spawner;
    EXPECT_FLOAT_EQ(s.formationWait(), 3);
    EXPECT_FLOAT_EQ(s.fighterWait(), 15);
    EXPECT_FLOAT_EQ(s.helicopterWait(), 30);
    EXPECT_FLOAT_EQ(s.c130Wait(), 90);
    level.h.stepSeconds(211);
    EXPECT_FLOAT_EQ(s.HelicopterSpawnRate(), 15.0f / 4); // the 210 s step, then this call
    EXPECT_FLOAT_EQ(s.helicopterWait(), 10);             // 30 / 4 is below the floor
    EXPECT_FLOAT_EQ(s.FighterSpawnRate(), 5.0f / 4);
    EXPECT_FLOAT_EQ(s.fighterWait(), 5);
    const float c130Rate = s.c130SpawnRate;
    EXPECT_FLOAT_EQ(s.C130SpawnRate(), c130Rate / 2);
    EXPECT_GE(s.c130Wait(), 45);
    for (int i = 0; i < 40; ++i) s.BeginnerSpawnRate(); // no lower bound on the value itself
    EXPECT_GT(s.beginnerSpawnRate, 0);
    EXPECT_FLOAT_EQ(s.formationWait(), 1);
}

} // namespace
} // namespace zv::test
