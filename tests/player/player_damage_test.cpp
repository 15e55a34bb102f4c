// Damage, lost lives, the blink, lives and hearts, and what the aircraft collects.
#include "tests/level/level_fixture.h"

#include "platform/audio.h"

#include <gtest/gtest.h>

using namespace zv;
using zv::testing::LevelRun;

namespace {
// Hits the aircraft with objects of a given tag and checks health, lives, the blink and pickups.
// Bullets and rams lower health, a bullet that arrives at zero health costs a life, and a C130
// takes a life outright. Losing a life with others left refills health and starts the blink;
// losing the last one ends the run. Health and lives change within `hit` itself, while a destroyed
// object is gone only after a `step`. The constructor runs one frame so that tests begin with a
// started level.
struct Damaged : LevelRun {
    Damaged() { h.step(); }
    /// Health after one hit of `tag` from full health, with the hitting object's fate.
    bool hitAndSurvives(const std::string& tag) {
        // The result tells only whether the object survived; callers read health separately. The
        // `Ref` can still be asked after the object has been destroyed.
        Ref<GameObject> thing = hit(tag);
        h.step();
        return thing.alive();
    }
    /// Lets a running blink finish.
    void outlastBlink() { h.stepSeconds(3.0); }
};
} // namespace

TEST(PlayerDamage, EachTagTakesItsDamageFromFullHealth) {
    struct Case {
        const char* tag;
        float health;  ///< after one hit
        bool consumed; ///< the hitting object is destroyed
    };
    for (auto [tag, health, consumed] : {Case{"BeginnerEnemyPlanesBullet", 98, true},
                                         {"HelicopterEnemysBullet", 80, true},
                                         {"FighterEnemysBullet", 80, true},
                                         {"c130EnemysBullet", 90, true},
                                         {"BeginnerEnemyPlane", 98, false},
                                         {"HelicopterEnemy", 80, false},
                                         {"FighterEnemy", 80, false},
                                         {"Untagged", 100, false}}) {
        // A fresh level for each tag, so neither lost health nor a blink carries over from the
        // case before.
        Damaged run;
        EXPECT_EQ(run.hitAndSurvives(tag), !consumed) << tag;
        EXPECT_EQ(run.health(), health) << tag;
        EXPECT_EQ(run.player().liveScoreValue, 3) << tag;
    }
}

TEST(PlayerDamage, FiftyBeginnerBulletsEmptyHealthAndTheFiftyFirstCostsALife) {
    Damaged run;
    EXPECT_FALSE(run.shown("HealthEmptyMark"));
    for (int i = 0; i < 50; ++i) run.hit("BeginnerEnemyPlanesBullet");
    EXPECT_EQ(run.health(), 0);
    EXPECT_EQ(run.player().liveScoreValue, 3);
    // Full hearts beside an empty bar: the bar says what it means.
    ASSERT_TRUE(run.shown("HealthEmptyMark"));
    EXPECT_EQ(run.text("HealthEmptyMark"), "NEXT HIT COSTS A LIFE");
    Ref<GameObject> last = run.hit("BeginnerEnemyPlanesBullet");
    run.h.step();
    EXPECT_EQ(run.player().liveScoreValue, 2);
    EXPECT_EQ(run.health(), 100);
    EXPECT_FALSE(run.shown("HealthEmptyMark"));
    EXPECT_TRUE(last.alive()) << "the bullet that cost the life is left in place";
    EXPECT_TRUE(run.player().isRespawning);
}

TEST(PlayerDamage, TheEmptyBarIsMarkedOnlyWhileALifeIsLeftToLose) {
    Damaged run;
    run.player().liveScoreValue = 1;
    for (int i = 0; i < 5; ++i) run.hit("FighterEnemysBullet");
    EXPECT_TRUE(run.shown("HealthEmptyMark"));
    run.hit("FighterEnemysBullet");
    run.h.step();
    EXPECT_TRUE(run.player().gameOver);
    EXPECT_EQ(run.health(), 0);
    EXPECT_FALSE(run.shown("HealthEmptyMark")) << "at the end of the run there is no next hit to warn of";
}

TEST(PlayerDamage, FiveFighterBulletsEmptyHealthAndTheSixthCostsALife) {
    Damaged run;
    // Five hits of 20 empty the bar, and the sixth finds it at zero.
    for (int i = 0; i < 5; ++i) run.hit("FighterEnemysBullet");
    EXPECT_EQ(run.health(), 0);
    run.hit("FighterEnemysBullet");
    EXPECT_EQ(run.player().liveScoreValue, 2);
    EXPECT_EQ(run.health(), 100);
}

TEST(PlayerDamage, RammingEnemiesNeverCostsALifeByItself) {
    Damaged run;
    // Eight rams of 20 would take 160, so health must stop at 0 rather than go negative, and the
    // later rams at zero must leave the lives alone.
    for (int i = 0; i < 8; ++i) run.hit("FighterEnemy");
    EXPECT_EQ(run.health(), 0);
    EXPECT_EQ(run.player().liveScoreValue, 3);
}

TEST(PlayerDamage, TheBlinkLetsBulletsPassAndRamsDoNoHarm) {
    Damaged run;
    // Ramming a C130 is the shortest way into the blink: it costs a life whatever the health.
    run.hit("C130Enemy");
    ASSERT_TRUE(run.player().isRespawning);
    EXPECT_EQ(run.player().liveScoreValue, 2);
    for (const char* tag :
         {"BeginnerEnemyPlanesBullet", "FighterEnemysBullet", "c130EnemysBullet", "HelicopterEnemysBullet",
          "BeginnerEnemyPlane", "HelicopterEnemy", "FighterEnemy"}) {
        // Each hit runs one frame, so the seven tags take a small fraction of the 2.75 s blink and
        // it is still on for the last one.
        EXPECT_TRUE(run.hitAndSurvives(tag)) << tag << " flies on during the blink";
        EXPECT_EQ(run.health(), 100) << tag;
    }
}

TEST(PlayerDamage, AtZeroHealthABulletCostsALifeEvenDuringTheBlink) {
    Damaged run;
    run.player().playerHealth->get<Slider>()->setValue(0);
    run.hit("C130Enemy"); // a blink, and health refilled
    // The lost life refilled the bar, so it is emptied again while the blink is running. Zero
    // health outweighs the blink's protection: lives go from 3 to 2 to 1.
    run.player().playerHealth->get<Slider>()->setValue(0);
    run.hit("c130EnemysBullet");
    EXPECT_EQ(run.player().liveScoreValue, 1);
    EXPECT_EQ(run.health(), 100);
}

TEST(PlayerDamage, RammingAC130CostsALifeAtFullHealthAndDuringTheBlink) {
    Damaged run;
    run.hit("C130Enemy");
    EXPECT_EQ(run.player().liveScoreValue, 2);
    // No frame runs between the two hits, so the second lands inside the blink started by the
    // first.
    run.hit("C130Enemy");
    EXPECT_EQ(run.player().liveScoreValue, 1);
}

TEST(PlayerBlink, SixDimPhasesAndFiveBrightOnesOverTwoAndThreeQuarterSeconds) {
    Damaged run;
    SpriteRenderer& rend = *run.aircraft().get<SpriteRenderer>();
    const Color original = rend.color;
    run.hit("C130Enemy");
    std::vector<float> alphas;
    // Samples at 0, 0.25, ... 2.75 s. Phases 0 to 10 belong to the blink, even ones dim and odd
    // ones bright; the sample at phase 11 falls just after it, when `isRespawning` must be false.
    for (int phase = 0; phase < 12; ++phase) {
        alphas.push_back(rend.color.a);
        EXPECT_EQ(run.player().isRespawning, phase < 11) << "phase " << phase;
        run.h.stepSeconds(0.25);
    }
    // The last 1 is the restored colour, not a sixth bright phase.
    EXPECT_EQ(alphas, (std::vector<float>{0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f, 1}));
    EXPECT_EQ(rend.color.r, original.r);
    EXPECT_EQ(rend.color.g, original.g);
    EXPECT_EQ(rend.color.b, original.b);
}

TEST(PlayerBlink, ALostLifeRemovesTheRememberedUpgradePickups) {
    Damaged run;
    run.h.stepSeconds(20); // the level-1 upgrade has dropped
    ASSERT_TRUE(run.player().GO1.alive());
    // A reference of the test's own, so the check follows the dropped object whatever the player
    // does with `GO1`.
    Ref<GameObject> dropped = run.player().GO1;
    run.hit("C130Enemy");
    run.h.step();
    EXPECT_FALSE(dropped.alive());
}

TEST(PlayerLives, LabelCapAndHearts) {
    struct Case {
        int lives;
        const char* label;
        int after;
        bool hearts[3];
    };
    Damaged run;
    for (auto [lives, label, after, hearts] : {Case{3, "03", 3, {true, true, true}},
                                               {2, "02", 2, {true, true, false}},
                                               {1, "01", 1, {true, false, false}},
                                               {4, "03", 3, {true, true, true}},
                                               {9, "03", 3, {true, true, true}}}) {
        // Written past the cap on purpose: the next frame cuts 4 and 9 back to 3. As the cases
        // share one run, going from 1 to 4 also shows that hidden hearts come back.
        run.player().liveScoreValue = lives;
        run.h.step();
        EXPECT_EQ(run.text("LiveScore"), label) << lives;
        EXPECT_EQ(run.player().liveScoreValue, after) << lives;
        EXPECT_EQ(run.shown("Heart"), hearts[0]) << lives;
        EXPECT_EQ(run.shown("Heart1"), hearts[1]) << lives;
        EXPECT_EQ(run.shown("Heart2"), hearts[2]) << lives;
    }
}

TEST(PlayerLives, ALivePickupAtThreeLivesIsLostAtTheNextFrame) {
    Damaged run;
    // The count goes to 4 and the next frame cuts it back to 3, yet the pickup is used up.
    Ref<GameObject> live = run.hit("Live");
    run.h.step();
    EXPECT_FALSE(live.alive());
    EXPECT_EQ(run.player().liveScoreValue, 3);
    EXPECT_EQ(run.text("LiveScore"), "03");
    run.player().liveScoreValue = 2;
    run.hit("Live");
    // Read without a `step`: below the cap, the pickup updates the label and the heart at once.
    EXPECT_EQ(run.text("LiveScore"), "03");
    EXPECT_TRUE(run.shown("Heart2"));
}

TEST(PlayerLives, TheLastLifeEndsTheRunOnce) {
    Damaged run;
    run.player().liveScoreValue = 1;
    run.hit("C130Enemy");
    EXPECT_EQ(run.player().liveScoreValue, 0);
    EXPECT_TRUE(run.player().gameOver);
    EXPECT_FALSE(run.aircraft().activeSelf());
    EXPECT_EQ(run.player().liveScore->get<Text>()->text, "00");
    EXPECT_FALSE(run.shown("Heart") || run.shown("Heart1") || run.shown("Heart2"));
    // Unlike the loss of an earlier life, the last one does not refill health to 100.
    EXPECT_EQ(run.health(), 0);
    // Two more seconds of play would expose an ending that starts again on later frames.
    run.h.stepSeconds(2);
    EXPECT_EQ(run.gm().playerDestroySound->playCount(), 1) << "the end of the run starts once";
}

TEST(PlayerPickups, EachCoinAddsOneAndPlaysItsSound) {
    Damaged run;
    for (int i = 0; i < 3; ++i) {
        Ref<GameObject> coin = run.hit("Coin");
        run.h.step();
        EXPECT_FALSE(coin.alive());
    }
    EXPECT_EQ(run.gm().coins, 3);
    EXPECT_EQ(run.player().coinCollectSound->playCount(), 3);
}

TEST(PlayerPickups, ABulletLookChangesTheTemplateNotTheBulletsInFlight) {
    Damaged run;
    // Long enough for the aircraft to have fired, so a bullet is in flight before the pickup.
    run.h.stepSeconds(1.1);
    GameObject* flying = run.h.find("PlayerBullet");
    ASSERT_NE(flying, nullptr);
    Ref<GameObject> inFlight = flying;
    // The pickup changes `fireBullets`, the template later bullets are copied from; the one in
    // flight keeps its own sprite.
    run.hit("DiamondBullets");
    EXPECT_EQ(inFlight->get<SpriteRenderer>()->sprite.name, "bullet_fire");
    EXPECT_EQ(run.player().fireBullets->get<SpriteRenderer>()->sprite.name, "bullet_diamond");
    // A quarter of a second leaves time for another shot, made from the changed template.
    run.h.stepSeconds(0.25);
    std::string newest;
    // Keeps the last match, which relies on the scene listing newer objects after older ones.
    for (GameObject* o : run.world().sceneObjects())
        if (o->name() == "PlayerBullet") newest = o->get<SpriteRenderer>()->sprite.name;
    EXPECT_EQ(newest, "bullet_diamond");
}

TEST(PlayerDamage, ALostLifeBuzzesWhereTheDeviceVibratesAndThePlayerLeftVibrationOn) {
    struct Case {
        bool vibrates;
        int stored; ///< "Vibration" in the store; -1: never set (on by default)
        size_t buzzes;
    };
    for (auto [vibrates, stored, buzzes] : {Case{true, -1, 1}, {true, 0, 0}, {false, 1, 0}}) {
        LevelRun run;
        run.h.device().vibrates = vibrates;
        if (stored >= 0) run.h.store().setInt("Vibration", stored);
        run.h.step();
        run.hit("C130Enemy");
        ASSERT_EQ(run.player().liveScoreValue, 2);
        EXPECT_EQ(run.h.device().vibrations.size(), buzzes) << vibrates << " " << stored;
        run.hit("BeginnerEnemyPlanesBullet");
        EXPECT_EQ(run.h.device().vibrations.size(), buzzes) << "damage alone does not buzz";
    }
}
