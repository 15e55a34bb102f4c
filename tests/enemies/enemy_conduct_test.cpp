// The conduct every enemy kind shares, as one table across the four kinds.

#include "enemy_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv::test {
namespace {

// One row of expectations for each kind. `survivingHits` is the smallest number of hits whose
// total damage reaches 100: at 1.5 a hit, 66 hits take 99 and the 67th brings it to 100.5.
struct KindCase {
    Kind kind;
    float damage;
    int score;
    int survivingHits; ///< hits that leave the enemy alive from 100
};
const KindCase kinds[] = {
    {Kind::Beginner, 10, 10, 10},
    {Kind::Fighter, 1, 500, 100},
    {Kind::Helicopter, 1.5f, 100, 67},
    {Kind::C130, 0.7f, 1000, 143},
};

/// A test level: the run stub, the spawn manager's flags (no timers of its own: inactive), the
/// templates, and an event log.
struct EnemyLevel {
    // The harness builds its scene inside the constructor's initialiser and fills in the members
    // above it. `h` must therefore stay last: declared earlier, the others would be initialised
    // after the scene was built and lose their pointers.
    RunStub run;
    Leftovers left{};
    GameObject* templ[4]{};
    SpawnManager* spawner = nullptr;
    EventLog events;
    Harness h;

    EnemyLevel()
        : h{[this](World& w) {
              run = makeRunStub(w);
              left = makeLeftovers(w);
              for (const KindCase& k : kinds) templ[int(k.kind)] = &makeEnemyTemplate(w, k.kind, left);
              GameObject& s = w.create("SpawnState");
              s.setActive(false);
              spawner = &s.add<SpawnManager>();
              // Many levels are built in one test, so each puts its own spawn manager in the
              // shared slot. The flags that a destroyed enemy raises can then be read through
              // `spawner`.
              SpawnManager::Instance.replace(*spawner);
          }} {
        events.watch(h.world());
    }
    // `h` is the last member and so is destroyed first. The log reads the world's time for each
    // event, so it is detached before the world starts to go.
    ~EnemyLevel() { h.world().observer = nullptr; }
    // The template array is indexed by the numeric value of Kind, not by the row in `kinds`.
    GameObject& place(Kind k, Vec3 where) { return placeStill(h.world(), *templ[int(k)], where); }
};

TEST(EnemyConduct, StaysOnTheBoundsAndGoesJustBeyondThemWithoutReward) {
    for (const KindCase& k : kinds) {
        SCOPED_TRACE(kindName(k.kind));
        EnemyLevel level;
        World& w = level.h.world();
        // The limits themselves belong to the play area: y = -5 and x = 3 or -3 stay, while a
        // thousandth of a unit further is out.
        const Vec3 onBounds[] = {{0, -5, 0}, {-3, 0, 0}, {3, 0, 0}};
        const Vec3 beyond[] = {{0, -5.001f, 0}, {-3.001f, 0, 0}, {3.001f, 0, 0}};
        // References are kept instead of pointers because alive() is asked after some of the
        // objects have been removed.
        std::vector<Ref<GameObject>> staying, leaving;
        for (Vec3 p : onBounds) staying.emplace_back(level.place(k.kind, p));
        for (Vec3 p : beyond) leaving.emplace_back(level.place(k.kind, p));
        level.h.step(); // start
        level.h.step(); // the first per-frame step has seen them; removals happen at its end
        for (auto& s : staying) EXPECT_TRUE(s.alive());
        for (auto& l : leaving) EXPECT_FALSE(l.alive());
        // Leaving is not the same as being destroyed: it gives no explosion, coin or score.
        EXPECT_EQ(level.h.clonesOf("Blast"), 0);
        EXPECT_EQ(level.h.clonesOf("Coin"), 0);
        EXPECT_EQ(level.run.manager->score, 0);
        (void)w;
    }
}

TEST(EnemyConduct, StandsStillAndStaysDuringGameOver) {
    EnemyLevel level;
    level.run.player->gameOver = true;
    GameObject& low = level.place(Kind::Beginner, {0, -6, 0});
    // The template's speed is 0, with which the position check below would pass even if game over
    // stopped nothing.
    low.get<BeginnerEnemyPlane>()->Speed = 1;
    Ref<GameObject> ref(low);
    level.h.stepSeconds(1);
    ASSERT_TRUE(ref.alive());
    EXPECT_FLOAT_EQ(ref->transform().position().y, -6);
    // The plane was already below the lower limit of -5, so it goes as soon as the run resumes.
    // This shows that game over had only held the removal back.
    level.run.player->gameOver = false;
    level.h.step(2);
    EXPECT_FALSE(ref.alive());
}

TEST(EnemyConduct, SpeedDoublesOnceBetween180And300Seconds) {
    for (const KindCase& k : kinds) {
        SCOPED_TRACE(kindName(k.kind));
        EnemyLevel level;
        level.run.player->gameOver = true; // everything stands still; the timers go on
        GameObject& e = level.place(k.kind, {0, 0, 0});
        auto speedOf = [&] {
            // This speed is an integer and the others are floats. A lambda without a stated return
            // type needs every return to agree, hence the conversion.
            if (auto* p = e.get<BeginnerEnemyPlane>()) return float(p->Speed);
            if (auto* f = e.get<FighterEnemy>()) return f->Speed;
            if (auto* hl = e.get<HelicopterEnemy>()) return hl->Speed;
            return e.get<c130Enemy>()->Speed;
        };
        // These two templates have speed 0, and doubling 0 would go unnoticed. The route fliers
        // keep the speed of their own class.
        if (auto* p = e.get<BeginnerEnemyPlane>()) p->Speed = 1;
        if (auto* f = e.get<FighterEnemy>()) f->Speed = 2;
        const float initial = speedOf();
        level.h.stepSeconds(179.9);
        EXPECT_EQ(speedOf(), initial);
        // This brings the total to exactly 300 seconds. A second doubling by then would give four
        // times the initial speed and fail the check.
        level.h.stepSeconds(300 - 179.9);
        EXPECT_EQ(speedOf(), 2 * initial);
    }
}

TEST(EnemyConduct, HitsCostHealthUntilNoneIsLeftThenTheNextBulletDestroysAndFliesOn) {
    for (const KindCase& k : kinds) {
        SCOPED_TRACE(kindName(k.kind));
        EnemyLevel level;
        World& w = level.h.world();
        GameObject& enemy = level.place(k.kind, {0, 0, 0});
        Ref<GameObject> ref(enemy);
        level.h.step();
        // Each bullet is created on the enemy and used up within one frame, so every pass of the
        // loop is exactly one hit.
        for (int hit = 1; hit <= k.survivingHits; ++hit) {
            Ref<GameObject> bullet(playerBulletAt(w, {0, 0, 0}));
            level.h.step(); // contact; the bullet goes at the end of the frame
            ASSERT_TRUE(ref.alive()) << "hit " << hit;
            EXPECT_FALSE(bullet.alive()) << "hit " << hit;
        }
        // Health is used up here and the enemy still lives. The hit that empties it does not
        // destroy; the next bullet, which finds nothing left, does.
        EXPECT_LE(healthOf(enemy).value(), 0);
        EXPECT_EQ(level.run.hitSound->playCount(), k.survivingHits);
        // Health stops at 0, so the loss is capped: 67 hits of 1.5 add up to 100.5, but only 100
        // can be taken.
        EXPECT_NEAR(100 - healthOf(enemy).value(), std::min(100.0f, k.damage * float(k.survivingHits)), 1e-3);
        Ref<GameObject> lethal(playerBulletAt(w, {0, 0, 0}));
        level.h.step();
        EXPECT_FALSE(ref.alive());
        EXPECT_TRUE(lethal.alive()); // the lethal bullet is left alone
        // The lethal bullet plays no hit sound, so the count stays at the number of surviving
        // hits.
        EXPECT_EQ(level.run.hitSound->playCount(), k.survivingHits);
        EXPECT_EQ(level.run.manager->score, k.score);
    }
}

TEST(EnemyConduct, DestructionLeavesExplosionThenCoinAndPaysItsKindsReward) {
    for (const KindCase& k : kinds) {
        SCOPED_TRACE(kindName(k.kind));
        EnemyLevel level;
        World& w = level.h.world();
        // A half turn makes the explosion's rotation, taken from the enemy, differ from the
        // coin's, which is always the identity here.
        const Quat turned = eulerDegrees(0, 0, 180);
        GameObject& enemy = placeStill(w, *level.templ[int(k.kind)], {1, 2, 0});
        enemy.transform().setRotation(turned);
        level.h.step();
        // With the health emptied by hand, a single bullet is lethal for every kind.
        healthOf(enemy).setValue(0);
        playerBulletAt(w, {1, 2, 0});
        level.h.step();
        const auto* blast = level.events.first("clone", "Blast");
        const auto* coin = level.events.first("clone", "Coin");
        ASSERT_TRUE(blast && coin);
        // Both pointers lead into the same vector, so the lower address is the earlier event. They
        // stay valid only while nothing more is recorded, which holds because no further frame is
        // run.
        EXPECT_LT(blast - level.events.events.data(), coin - level.events.events.data()); // explosion first
        EXPECT_EQ(blast->position, Vec3(1, 2, 0));
        // A quaternion and its negative describe the same rotation, so their dot product may be 1
        // or -1.
        EXPECT_NEAR(std::abs(glm::dot(blast->rotation, turned)), 1, 1e-5); // the enemy's rotation
        EXPECT_EQ(coin->position, Vec3(1, 2, 0));
        EXPECT_EQ(coin->rotation, identityRotation());
        EXPECT_EQ(level.events.count("clone", "Blast"), 1);
        EXPECT_EQ(level.events.count("clone", "Coin"), 1);
        for (Kind other : {Kind::Beginner, Kind::Fighter, Kind::Helicopter, Kind::C130})
            EXPECT_EQ(level.run.soundOf(other)->playCount(), other == k.kind ? 1 : 0) << kindName(other);
        EXPECT_EQ(level.run.manager->score, k.score);
        const SpawnManager& s = *level.spawner;
        // Each flag is compared with the kind under test, which also checks that the other kinds
        // leave it down. A helicopter raises two flags.
        EXPECT_EQ(s.fighterDestroyed, k.kind == Kind::Fighter);
        EXPECT_EQ(s.helicopterDestroyed, k.kind == Kind::Helicopter);
        EXPECT_EQ(s.helicopterDestroyedforC130, k.kind == Kind::Helicopter);
        EXPECT_EQ(s.parentDestroyed, k.kind == Kind::C130);
    }
}

TEST(EnemyConduct, TheC130LowersBothOfItsFlagsAsItGoes) {
    EnemyLevel level;
    // Both flags are raised first, so that finding them down afterwards shows the C-130 lowered
    // them.
    level.spawner->c130 = level.spawner->c130forc130 = true;
    GameObject& enemy = level.place(Kind::C130, {0, 0, 0});
    level.h.step();
    healthOf(enemy).setValue(0);
    playerBulletAt(level.h.world(), {0, 0, 0});
    level.h.step();
    EXPECT_FALSE(level.spawner->c130);
    EXPECT_FALSE(level.spawner->c130forc130);
}

TEST(EnemyConduct, RammingThePlayerDestroysAtFullHealthWithTheFullReward) {
    for (const KindCase& k : kinds) {
        SCOPED_TRACE(kindName(k.kind));
        EnemyLevel level;
        World& w = level.h.world();
        Ref<GameObject> enemy(level.place(k.kind, {0, 0, 0}));
        level.h.step();
        // The aircraft appears on top of the enemy after the enemy's first frame, and the next
        // step finds the contact. No bullet is involved, so the health is still full.
        GameObject& aircraft = w.create("Player");
        aircraft.setTag("Player");
        aircraft.add<BoxCollider2D>();
        level.h.step();
        EXPECT_FALSE(enemy.alive());
        EXPECT_EQ(level.h.clonesOf("Blast"), 1);
        EXPECT_EQ(level.h.clonesOf("Coin"), 1);
        EXPECT_EQ(level.run.soundOf(k.kind)->playCount(), 1);
        EXPECT_EQ(level.run.manager->score, k.score);
        EXPECT_EQ(level.run.hitSound->playCount(), 0);
    }
}

TEST(EnemyConduct, AVolleyStartedDuringGameOverFiresNothingOneStartedBeforeCompletes) {
    EnemyLevel level;
    GameObject& e = level.place(Kind::Fighter, {0, 0, 0});
    auto& fighter = *e.get<FighterEnemy>();
    level.h.step();
    level.run.player->gameOver = true;
    fighter.startSequence(fighter.FireBurstFighterEnemy(nullptr, 2, 60)); // 2 rounds, 1 s apart
    // The count is read without a step in between, because a sequence runs up to its first wait as
    // soon as it is started.
    EXPECT_EQ(level.h.clonesOf("Bullet"), 0);
    level.run.player->gameOver = false;
    fighter.startSequence(fighter.FireBurstFighterEnemy(nullptr, 2, 60));
    EXPECT_EQ(level.h.clonesOf("Bullet"), 5); // five muzzles at once
    level.run.player->gameOver = true;        // tested only at the start
    // The extra 0.05 seconds carries the clock past the second round. The fighter's own volley
    // cannot add to the count: it is due at 2 seconds and is held back by game over.
    level.h.stepSeconds(1.05);
    EXPECT_EQ(level.h.clonesOf("Bullet"), 10);
}

} // namespace
} // namespace zv::test
