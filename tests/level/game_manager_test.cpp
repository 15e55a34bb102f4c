// The game manager's counters, labels, store writes, timer and pause.
#include "level_fixture.h"

#include "platform/audio.h"

#include <gtest/gtest.h>

using namespace zv;
using zv::testing::LevelRun;

// Three ranges: below zero gives a single "0", zero to nine are padded to two digits, and from ten
// on the number stands as it is. Zero itself is padded, so it reads "00" while -1 reads "0".
TEST(TwoDigitLabel, FollowsTheRule) {
    struct Case {
        int value;
        const char* shown;
    };
    // The first entry is spelled Case{...} because the list takes its element type from it; the
    // bare braces after it could not be deduced alone.
    for (auto [value, shown] :
         {Case{-3, "0"}, {-1, "0"}, {0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {1230, "1230"}})
        EXPECT_EQ(GameManager::twoDigitLabel(value), shown) << "value " << value;
}

// Only the labels in play are padded: 4 coins read "04" there but "4" in the results, and the
// tripled label shows 3 * 4 = 12. The result labels are reached through the manager's references
// because text() finds active objects only.
TEST(GameManagerLabels, ShowScoreAndCoinsByTheTwoDigitRule) {
    LevelRun run;
    run.gm().score = 7;
    run.gm().coins = 4;
    run.h.step();
    EXPECT_EQ(run.text("ScoreDisplayAtLevel"), "07");
    EXPECT_EQ(run.text("CoinScoreForLevelOnly"), "04");
    run.gm().score = 1230;
    run.h.step();
    EXPECT_EQ(run.text("ScoreDisplayAtLevel"), "1230");
    EXPECT_EQ(run.gm().scoreDisplayatGameOver->get<Text>()->text, "1230");
    EXPECT_EQ(run.gm().coinScoreForGameOver->get<Text>()->text, "4");
    EXPECT_EQ(run.gm().coinScoreForGameOverMultiply3->get<Text>()->text, "12");
}

// Frame by frame: the first shows "00" and works out 1230, the second stores 1230 + 4 = 1234 but
// still shows 1230, and the third shows 1234.
TEST(GameManagerLabels, CoinTotalLagsOneFrameBehindTheStore) {
    LevelRun run;
    run.h.store().setInt("Coins", 1230);
    run.world().loadSceneNow("Level"); // the level reads the total before its first frame
    run.h.step();
    EXPECT_EQ(run.text("CoinScore"), "00") << "the first frame shows the total from before any frame";
    run.gm().coins = 4;
    run.h.step();
    EXPECT_EQ(run.h.store().getInt("Coins"), 1234);
    EXPECT_EQ(run.text("CoinScore"), "1230") << "shows the total computed in the frame before";
    run.h.step();
    EXPECT_EQ(run.text("CoinScore"), "1234");
}

// The stored total is what the level found at its load plus the run's coins, 50 + 2 = 52. It is
// not read back from the store each frame, which is why the 9999 written during the pause
// disappears instead of being added to.
TEST(GameManagerStore, WritesScoreAndCoinsEveryFrameEvenWhilePaused) {
    LevelRun run;
    run.h.store().setInt("Coins", 50);
    run.world().loadSceneNow("Level");
    run.h.step();
    run.gm().score = 30;
    run.gm().coins = 2;
    run.h.step();
    EXPECT_EQ(run.h.store().getInt("Score"), 30);
    EXPECT_EQ(run.h.store().getInt("Coins"), 52);
    ASSERT_TRUE(run.h.press("Paused"));
    run.h.step();
    run.h.store().setInt("Coins", 9999); // someone else's write is overwritten next frame
    run.h.store().setInt("Score", 9999);
    run.h.step();
    EXPECT_EQ(run.h.store().getInt("Coins"), 52);
    EXPECT_EQ(run.h.store().getInt("Score"), 30);
}

// No best score is kept under this key: a single frame of a new run puts its 0 over the 5000.
TEST(GameManagerStore, ScoreIsTheRunsEvenWhenLowerThanBefore) {
    LevelRun run;
    run.h.store().setInt("Score", 5000);
    run.h.step();
    EXPECT_EQ(run.h.store().getInt("Score"), 0);
}

// Seconds are cut off, not rounded, so 59.9 is still "0:59". Minutes run on past the hour: 3725 =
// 62 * 60 + 5 gives "62:05".
TEST(GameManagerTimer, ShowsMinutesAndSecondsWithoutWrappingAtAMinute) {
    struct Case {
        float value;
        const char* shown;
    };
    LevelRun run;
    for (auto [value, shown] : {Case{0, "0:00"},
                                {9.99f, "0:09"},
                                {59.9f, "0:59"},
                                {60.0f, "1:00"},
                                {125, "2:05"},
                                {3725, "62:05"}}) {
        run.gm().timeValue = value;
        run.h.step();
        EXPECT_EQ(run.text("TimerText"), shown) << "value " << value;
    }
}

TEST(GameManagerTimer, CountsGameTimeAndStopsAtGameOverUntilAContinue) {
    LevelRun run;
    run.h.stepSeconds(3.0);
    EXPECT_NEAR(run.gm().timeValue, 3.0f, 0.02f);
    run.endRun();
    const float stopped = run.gm().timeValue;
    const std::string label = run.text("TimerText");
    // Two seconds end before a rating prompt can cover the results, so the continue button can be
    // pressed directly. The test sets no gems; the continue spends one the run already has.
    run.h.stepSeconds(2.0);
    EXPECT_EQ(run.gm().timeValue, stopped);
    EXPECT_EQ(run.gm().timerText->get<Text>()->text, label);
    ASSERT_TRUE(run.h.press("Continue01GemButton"));
    run.h.stepSeconds(1.0);
    EXPECT_NEAR(run.gm().timeValue, stopped + 1.0f, 0.02f);
}

// Pausing stops what counts game time, the timer and the weapon, but not the manager's own frame
// work: a score changed during the pause still reaches its label.
TEST(GameManagerPause, StopsGameTimeAndKeepsTheLabelsFresh) {
    LevelRun run;
    run.h.stepSeconds(1.5);
    AudioSource& music = *run.gm().gameMusic;
    ASSERT_TRUE(run.h.press("Paused"));
    EXPECT_TRUE(run.gm().isPaused);
    EXPECT_TRUE(run.shown("PausePanel"));
    EXPECT_TRUE(music.isPaused());
    EXPECT_EQ(run.gm().pauseSound->playCount(), 1);
    // The values to compare are taken after one paused frame, so the three seconds that follow lie
    // wholly inside the pause.
    run.h.step();
    const float timer = run.gm().timeValue;
    const std::string label = run.text("TimerText");
    const int bullets = run.h.clonesOf("PlayerBullet");
    run.gm().score = 42;
    run.h.stepSeconds(3.0);
    EXPECT_EQ(run.gm().timeValue, timer);
    EXPECT_EQ(run.text("TimerText"), label);
    EXPECT_EQ(run.h.clonesOf("PlayerBullet"), bullets) << "weapon timers stand still";
    EXPECT_EQ(run.text("ScoreDisplayAtLevel"), "42");

    ASSERT_TRUE(run.h.press("Resume"));
    EXPECT_FALSE(run.gm().isPaused);
    EXPECT_FALSE(run.shown("PausePanel"));
    EXPECT_FALSE(music.isPaused());
    // Pausing and resuming play the same sound, hence a count of two.
    EXPECT_EQ(run.gm().pauseSound->playCount(), 2);
    run.h.stepSeconds(1.0);
    EXPECT_GT(run.gm().timeValue, timer);
    EXPECT_GT(run.h.clonesOf("PlayerBullet"), bullets);
}

// The flag and the click change within the press, while the scene changes in the next frame. The
// sound is therefore checked before the step, while the level's manager is still there.
TEST(GameManagerPause, MainMenuButtonLeavesAtOnceWithTimeRunning) {
    LevelRun run;
    ASSERT_TRUE(run.h.press("Paused"));
    run.h.step();
    ASSERT_TRUE(run.h.press("MainMenuPausePanel"));
    EXPECT_FALSE(run.gm().isPaused);
    EXPECT_EQ(run.gm().clickSound->playCount(), 1);
    run.h.step();
    EXPECT_EQ(run.world().sceneName(), "Main Menu");
    EXPECT_EQ(run.world().timeScale(), 1.0f);
}

// The sounds are compared as references: a pickup points hitOnEnemySound at one of the manager's
// other sounds, and the last one touched wins.
TEST(GameManagerSounds, BulletLooksSelectTheHitSound) {
    LevelRun run;
    run.h.step();
    GameManager& gm = run.gm();
    EXPECT_EQ(gm.hitOnEnemySound, gm.fireSound) << "fire until a look pickup says otherwise";
    run.hit("ArrowBullets");
    EXPECT_EQ(gm.hitOnEnemySound, gm.arrowSound);
    run.hit("DiamondBullets");
    EXPECT_EQ(gm.hitOnEnemySound, gm.diamondSound);
    run.hit("FireBullets");
    EXPECT_EQ(gm.hitOnEnemySound, gm.fireSound);
}

TEST(GameManagerInstance, ASecondManagerDoesNotTakeOver) {
    LevelRun run;
    GameManager* first = GameManager::Instance.get();
    // Cloning the manager's object puts a second manager into the same scene, and the frame after
    // it gives that copy its chance to claim Instance.
    GameObject& copy = run.world().clone(first->object(), {0, 0, 0}, identityRotation());
    ASSERT_NE(copy.get<GameManager>(), nullptr);
    run.h.step();
    EXPECT_EQ(GameManager::Instance.get(), first);
    run.world().loadSceneNow("Level");
    run.h.step();
    EXPECT_NE(GameManager::Instance.get(), first) << "a reloaded level's manager takes over";
    EXPECT_NE(GameManager::Instance.get(), nullptr);
}
