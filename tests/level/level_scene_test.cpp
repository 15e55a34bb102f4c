// The whole "Level" scene: its data, a long run, and the way in from the menu.
#include "level_fixture.h"

#include "platform/audio.h"
#include "projectiles/bullet_pool.h"

#include <gtest/gtest.h>

#include <set>

using namespace zv;
using zv::testing::LevelRun;

TEST(LevelScene, HoldsTheAircraftItsPanelsAndButtonsNamedAfterTheirOperations) {
    Harness h{scenes::registerAll, "Level"};
    h.step();
    GameObject* aircraft = h.find("Player");
    ASSERT_NE(aircraft, nullptr);
    EXPECT_EQ(aircraft->tag(), "Player");
    EXPECT_EQ(aircraft->get<SpriteRenderer>()->sprite.name, "player_skin_0") << "a fresh install's skin";
    EXPECT_NE(aircraft->get<Collider2D>(), nullptr);
    Player& player = *Player::Instance;
    EXPECT_EQ(player.liveScoreValue, 3);
    EXPECT_EQ(player.playerHealth->get<Slider>()->value(), 100);
    EXPECT_EQ(player.playerHealth->get<Slider>()->maxValue, 100);
    // Seven entries are needed because the loop below goes up to index 6. Index and tag are one
    // apart: entry 1 is tagged Fire02 and entry 6 is tagged Fire07.
    ASSERT_GE(player.fireTemplates.size(), 7u);
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(player.fireTemplates[size_t(n)]->tag(), "Fire0" + std::to_string(n + 1));
    EXPECT_EQ(player.fireBullets->tag(), "PlayerBullet");
    EXPECT_EQ(GameManager::Instance->player.get(), aircraft);
    EXPECT_GT(BulletPool::SharedInstance->pooledObjects1.size(), 0u);
    EXPECT_EQ(BulletPool::SharedInstance->objectToPool1->tag(), "c130EnemysBullet");
    EXPECT_EQ(BulletPool::SharedInstance->objectToPool2->tag(), "c130EnemysBullet");

    // Every button of every panel calls the game manager operation it is named after; only the way
    // back to the menu from the game-over panel also shows the interstitial.
    std::set<std::string> names;
    // This walk reaches the buttons inside hidden panels too, which find() would miss; the list of
    // names below depends on that.
    for (GameObject* o : h.world().sceneObjects())
        if (auto* b = o->get<Button>()) {
            const bool withAd = o->name() == "MainMenuGameOverPanel";
            ASSERT_EQ(b->onClick.size(), withAd ? 2u : 1u) << o->name();
            if (withAd) {
                EXPECT_EQ(b->onClick[1].operation, "ShowInterstitial");
            }
            // A button is tied to its operation by name, so a misspelt one would compile. The
            // lookup on the target shows that the operation really exists there.
            EXPECT_EQ(b->onClick[0].operation, o->name());
            EXPECT_NE(b->onClick[0].target->findOperation(o->name()), nullptr) << o->name();
            names.insert(o->name());
        }
    // The names are in a set, so a count of one means that the button is present, not that there
    // is just one of it.
    for (const char* op : {"Paused", "Resume", "MainMenuPausePanel", "Continue01GemButton", "DoubleCoins",
                           "Restart", "MainMenuGameOverPanel", "ShareScore", "RateNow", "Later",
                           "LeaderButton", "GetLeader", "UpdateScoreBackend", "LeaderboardBackArrowButton"})
        EXPECT_EQ(names.count(op), 1u) << op;
    // Panels start hidden.
    for (const char* panel : {"PausePanel", "GameOverPanel", "RateBox", "ScoreSharePanel",
                              "AdsDailyLimitExceededPanel", "LeaderboardPanel"})
        EXPECT_EQ(h.find(panel), nullptr) << panel;
    EXPECT_TRUE(GameManager::Instance->gameMusic->isPlaying());
}

// A long run without enemies: 150 s of collecting upgrades, three lost lives, a continue and
// another minute of play.
TEST(LevelScene, RunsForMinutesThroughUpgradesLostLivesAndAContinue) {
    LevelRun run;
    run.h.step();
    // Steer under every upgrade as it drops.
    for (int second = 0; second < 150; ++second) {
        // Each handle may hold no drop, so it is checked before use, and a drop is followed only
        // once it has come down below 3.4.
        for (Ref<GameObject>* drop : {&run.player().GO1, &run.player().GO2, &run.player().GO3,
                                      &run.player().GO4, &run.player().GO5, &run.player().GO6})
            if (GameObject* p = drop->get();
                p && !p->isBeingDestroyed() && p->transform().position().y < 3.4f) {
                const Vec3 to = p->transform().position(), at = run.aircraft().transform().position();
                // The drag is given in screen units of 0.005 world units each, so a drop 1 unit to
                // the side needs a drag of 200.
                run.h.drag({(to.x - at.x) / 0.005f, (to.y - at.y) / 0.005f});
                run.h.step();
            }
        run.h.stepSeconds(1.0);
    }
    // Three rams cost the three lives, one blink apart.
    for (int i = 0; i < 3; ++i) {
        // The test removes the enemy after its contact so that it cannot ram again, and three
        // seconds let the blink pass before the next one takes a life.
        run.world().destroy(*run.hit("C130Enemy"));
        run.h.stepSeconds(3);
    }
    EXPECT_TRUE(run.player().gameOver);
    run.h.stepSeconds(0.3);
    // The wait after the third ram is long enough for a rating prompt, which has to be answered
    // before the continue button can be pressed.
    if (run.shown("RateBox")) run.h.press("Later");
    ASSERT_TRUE(run.h.press("Continue01GemButton"));
    run.h.stepSeconds(60);
    EXPECT_FALSE(run.player().gameOver);
    EXPECT_TRUE(run.player().isInvoking("PlayerBurst01"));
    // 150 s of steering, three waits of 3 s, 0.3 s and 60 s make over 219 s, so game time kept
    // running all along.
    EXPECT_GT(run.world().time().time, 210.0);
    // Nothing piles up: bullets leave through the top and pickups through the bottom.
    EXPECT_LT(run.world().objectCount(), 500u);
}

// Nobody steers here and the outcome of the run is not checked; what counts is that two minutes
// with enemies log no error and do not leave the level.
TEST(LevelScene, TheCompleteLevelWithEnemiesRunsForTwoMinutes) {
    Harness h{scenes::registerAll, "Level"};
    h.stepSeconds(120);
    EXPECT_EQ(h.world().sceneName(), "Level");
    EXPECT_EQ(h.log().count(Log::Level::Error), 0u);
}

TEST(MenuStandIn, PlayGameLoadsTheLevelAndTheSplashMovesOnAfterFourAndAHalfSeconds) {
    Harness h{scenes::registerAll, "Splash"};
    // The splash gives way at four and a half seconds: it is still there at 4.45 s and the menu
    // has replaced it at 4.55 s.
    h.stepSeconds(4.45);
    EXPECT_EQ(h.world().sceneName(), "Splash");
    h.stepSeconds(0.1);
    EXPECT_EQ(h.world().sceneName(), "Main Menu");
    ASSERT_TRUE(h.press("PlayGame")) << "the menu has no PlayGame button";
    h.step();
    EXPECT_EQ(h.world().sceneName(), "Level");
}
