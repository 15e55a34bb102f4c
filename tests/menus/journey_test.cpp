// A player's whole way through the game: splash, menu, a level that ends, back to the menu, a
// purchase in the shop, and a level whose aircraft wears what was bought, in the harness. The same
// way through the real executable is journey_run_test.cpp.
#include "player/player.h"
#include "tests/menus/menus_fixture.h"

using namespace zv;
using zv::testing::MenuRun;

TEST(Journey, FromTheSplashThroughGameOverAndAPurchaseToALevelInTheBoughtSkin) {
    MenuRun run("Splash");
    run.h.stepSeconds(4.6);
    ASSERT_EQ(run.world().sceneName(), "Main Menu");
    run.press("PlayGame");
    run.h.step(2);
    ASSERT_EQ(run.world().sceneName(), "Level");
    EXPECT_EQ(Player::Instance->object().get<SpriteRenderer>()->sprite.name, "player_skin_0");

    Player::Instance->liveScoreValue = 0; // the last life goes
    run.h.stepSeconds(1);
    if (run.shown("RateBox")) run.press("Later");
    run.press("MainMenuGameOverPanel");
    run.h.stepSeconds(1);
    ASSERT_EQ(run.world().sceneName(), "Main Menu");

    run.press("RewardedAd");
    run.press("Shop");
    run.press("SkinTile6/Buy"); // 10000 of 10010, in the frame the shop opens
    EXPECT_EQ(run.store().getInt("SelectedSkin"), 6);
    run.press("LoadMenu");
    run.h.step(2);
    ASSERT_EQ(run.world().sceneName(), "Level");
    EXPECT_EQ(Player::Instance->object().get<SpriteRenderer>()->sprite.name, "player_skin_6");
    EXPECT_EQ(run.store().getInt("Coins"), 10);
    EXPECT_EQ(run.h.log().count(Log::Level::Error), 0u);
}
