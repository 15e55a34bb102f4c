// The main menu: music, the first-run coins and the coin label, the three side panels and the
// plane they move, the free-coins grant under its limit, and starting a run.
#include "menus/player_main_menu.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "tests/menus/menus_fixture.h"

using namespace zv;
using zv::testing::MenuRun;

namespace {
// Height of the demonstration plane, which rests at -2.3 and slides up while a side panel is open.
float planeY(MenuRun& run) { return run.menu().player->transform().position().y; }

} // namespace

TEST(MainMenuStart, AFreshInstallGetsTenCoinsOnceAndTheLabelShowsThem) {
    MenuRun run;
    run.h.step();
    EXPECT_EQ(run.store().getInt("init"), 1);
    EXPECT_EQ(run.store().getInt("Coins"), 10);
    EXPECT_EQ(run.text("CoinsScoreDisplay"), "10");
    EXPECT_EQ(run.menu().score, 0);
    EXPECT_FALSE(run.store().hasKey("Skin_0")) << "nothing is unlocked, item 0 included";

    // A later start leaves a spent balance alone.
    run.store().setInt("Coins", 3);
    // The menu reads the score when it starts, so this has to be stored before the scene loads. As
    // init is 1 by now, the second start grants no coins and the 3 survive.
    run.store().setInt("Score", 420);
    run.world().loadScene("Main Menu");
    run.h.step(2);
    EXPECT_EQ(run.store().getInt("Coins"), 3);
    EXPECT_EQ(run.text("CoinsScoreDisplay"), "03");
    EXPECT_EQ(run.menu().score, 420);
}

TEST(MainMenuStart, TheDefaultPlaneAndMapAreOwnedAndInUseOnAFreshInstall) {
    MenuRun run;
    run.h.step();
    run.press("Shop"); // the shop panel holds both catalogues

    run.h.step(2);
    // Skin_0 is not written on a fresh install, so the tile cannot rely on the unlock flag alone:
    // item 0 has to count as owned without one.
    EXPECT_EQ(run.text("SkinTile0/State"), "IN USE");
    EXPECT_EQ(run.text("MapTile0/State"), "IN USE");
    EXPECT_EQ(findButton(run.world(), "SkinTile0/Buy"), nullptr) << "no price 0 to pay";
    EXPECT_EQ(findButton(run.world(), "MapTile0/Buy"), nullptr);
    // The control for the two null checks above: it shows that this form of path does find a Buy
    // button when there is one.
    EXPECT_NE(findButton(run.world(), "SkinTile1/Buy"), nullptr);
}

TEST(MainMenuStart, TheCoinLabelFollowsTheTwoDigitRule) {
    struct Case {
        int coins;
        const char* shown;
    };
    for (const Case& c : {Case{-3, "0"}, {0, "00"}, {7, "07"}, {10, "10"}, {1230, "1230"}}) {
        const auto [coins, shown] = c;
        MenuRun run("Main Menu", [coins = c.coins](Harness& h) {
            h.store().setInt("init", 1);
            h.store().setInt("Coins", coins);
        });
        run.h.step();
        EXPECT_EQ(run.text("CoinsScoreDisplay"), shown) << "coins " << coins;
        EXPECT_EQ(run.store().getInt("Coins"), coins) << "the store is not corrected";
    }
}

TEST(MainMenuStart, TheOpeningPlaysOncePerRunAndTheMusicSevenSecondsLater) {
    MenuRun run;
    run.h.step();
    // This reference belongs to the menu loaded first and must not be used after the scene is
    // loaded again below; the last check therefore asks the menu for its source anew.
    AudioSource& opening = *run.menu().OpeningSound;
    EXPECT_EQ(opening.playCount(), 1);
    EXPECT_FALSE(run.menu().BGM->isPlaying());
    // Together with the next wait this brackets the delay: silent at about 6.9 s, playing by about
    // 7.1 s.
    run.h.stepSeconds(6.9);
    EXPECT_FALSE(run.menu().BGM->isPlaying());
    run.h.stepSeconds(0.2);
    EXPECT_TRUE(run.menu().BGM->isPlaying());

    run.world().loadScene("Main Menu"); // back from a level, in the same run of the application
    run.h.step(2);
    EXPECT_TRUE(run.menu().BGM->isPlaying()) << "later starts play the music at once";
    // The reloaded menu has a fresh source, so a count of 0 means that the opening was not played
    // again.
    EXPECT_EQ(run.menu().OpeningSound->playCount(), 0);
}

TEST(MainMenuPanels, OpeningSlidesThePlaneUpAndShowsThePanelAfterADelay) {
    struct Case {
        const char* button;
        const char* panel;
        float planeY;
    };
    // The heights differ by panel: the skins panel lifts the plane to -0.2, the other two to 0.95.
    for (auto [button, panel, y] : {Case{"PlayerSkins", "SkinsPanel", -0.2f},
                                    {"Maps", "MapsPanel", 0.95f},
                                    {"Settings", "VolumePanel", 0.95f}}) {
        MenuRun run;
        run.h.step();
        EXPECT_NEAR(planeY(run), -2.3f, 1e-5f);
        run.press(button);
        EXPECT_EQ(run.menu().clickSound->playCount(), 1);
        EXPECT_FALSE(run.active("PlayGame")) << button;
        EXPECT_TRUE(run.active("ClosePanels")) << button;
        run.h.step(8); // 0.133 s
        EXPECT_FALSE(run.active(panel)) << button << ": shown only after 0.15 s";
        // Ten frames make 0.167 s, just past the 0.15 s delay that eight frames had not reached.
        run.h.step(2);
        EXPECT_TRUE(run.active(panel)) << button;
        run.h.stepSeconds(0.5);
        EXPECT_NEAR(planeY(run), y, 1e-4f) << button;

        run.press(button); // the same button closes it
        // Closing has no delay: the panel and the buttons switch within the press, before another
        // frame runs, and only the plane needs time to slide back.
        EXPECT_FALSE(run.active(panel)) << button;
        EXPECT_TRUE(run.active("PlayGame")) << button;
        EXPECT_FALSE(run.active("ClosePanels")) << button;
        run.h.stepSeconds(0.6);
        EXPECT_NEAR(planeY(run), -2.3f, 1e-4f) << button;
    }
}

TEST(MainMenuPanels, OpeningAnotherPanelClearsTheFirstsFlagAndHidesIt) {
    MenuRun run;
    run.h.step();
    run.press("Maps");
    run.h.stepSeconds(0.6);
    run.press("Settings");
    // Checked without a step in between, because the press itself swaps the flags and hides the
    // old panel; only the new panel waits for its delay.
    EXPECT_FALSE(run.menu().maps);
    EXPECT_TRUE(run.menu().settings);
    EXPECT_FALSE(run.active("MapsPanel"));
    run.h.stepSeconds(0.16);
    EXPECT_TRUE(run.active("VolumePanel"));
    // Only 0.16 s have passed since the second press, so a plane that first dropped back to its
    // resting height would still be caught on its way.
    EXPECT_NEAR(planeY(run), 0.95f, 1e-4f) << "both panels put the plane at the same height";
}

TEST(MainMenuPanels, CloseAllLeavesTheFlagSoTheNextPressOfThatButtonCloses) {
    MenuRun run;
    run.h.step();
    run.press("PlayerSkins");
    run.h.stepSeconds(0.3);
    run.press("ClosePanels");
    EXPECT_FALSE(run.active("SkinsPanel"));
    EXPECT_TRUE(run.active("PlayGame"));
    // From here the flag says open while the panel is hidden. The button goes by the flag, so it
    // takes two presses to bring the panel back.
    EXPECT_TRUE(run.menu().playerSkins) << "close-all leaves the flags alone";
    run.h.stepSeconds(1.0);
    EXPECT_NEAR(planeY(run), -2.3f, 1e-4f);

    run.press("PlayerSkins"); // takes the close path: nothing opens
    run.h.stepSeconds(0.3);
    EXPECT_FALSE(run.active("SkinsPanel"));
    EXPECT_FALSE(run.menu().playerSkins);
    run.press("PlayerSkins");
    run.h.stepSeconds(0.3);
    EXPECT_TRUE(run.active("SkinsPanel"));
}

TEST(MainMenuPanels, APanelClosedWithinItsDelayStillComesUpWhenTheDelayEnds) {
    MenuRun run;
    run.h.step();
    run.press("PlayerSkins");
    // Three frames are 0.05 s, so the second press lands well inside the 0.15 s delay.
    run.h.step(3);
    run.press("PlayerSkins");
    run.h.stepSeconds(0.2);
    EXPECT_TRUE(run.active("SkinsPanel")) << "a started delay is never cancelled";
    // The late panel leaves a mixed state: it is visible although its flag is false and the play
    // button is back.
    EXPECT_FALSE(run.menu().playerSkins);
    EXPECT_TRUE(run.active("PlayGame"));
}

TEST(MainMenuPanels, CloseAllStoresTheVolumeTheSliderShows) {
    MenuRun run;
    run.h.step();
    run.press("Settings");
    run.h.stepSeconds(0.2);
    findByPath(run.world(), "VolumePanel/VolumeSlider")->get<Slider>()->setValue(0.25f);
    EXPECT_FLOAT_EQ(run.store().getFloat("VolumeValue"), 1.0f) << "moving the slider stores nothing";
    run.press("ClosePanels");
    // Closing is the step that commits: it writes the slider's value to the store and applies the
    // same value to the listener.
    EXPECT_FLOAT_EQ(run.store().getFloat("VolumeValue"), 0.25f);
    EXPECT_FLOAT_EQ(run.world().listenerVolume(), 0.25f);
}

TEST(MainMenuShopAndLeaderboard, CrossAndBackArrowHideTheirWindows) {
    MenuRun run;
    run.h.step();
    run.press("Shop");
    EXPECT_TRUE(run.active("ShopPanel"));
    run.press("ShopCrossButton");
    EXPECT_FALSE(run.active("ShopPanel"));
    // The two windows are switched on directly, through the lookup that also finds inactive
    // objects, so that a single arrow press can be seen to hide both.
    run.world().findIncludingInactive("LeaderboardWindow")->setActive(true);
    run.world().findIncludingInactive("NameWindow")->setActive(true);
    run.press("LeaderboardWindow/LeaderboardBackArrowButton");
    EXPECT_FALSE(run.active("LeaderboardWindow"));
    EXPECT_FALSE(run.active("NameWindow"));
    // One click each for the shop button, the cross and the back arrow.
    EXPECT_EQ(run.menu().clickSound->playCount(), 3);
}

TEST(FreeCoins, AStoredCountLoadsAsItIsAndEveryGrantAddsOneToIt) {
    MenuRun run("Main Menu", [](Harness& h) {
        h.store().setInt("init", 1);
        h.store().setInt("Coins", 50);
        h.store().setInt("AdsLimit", 3); // written by an earlier version of the game: kept as it is
        // A fixed clock makes the logged line predictable, as it ends with the local date and
        // time.
        h.device().clock = [] { return LocalDateTime{2026, 12, 24, 9, 5, 7}; };
    });
    run.h.step();
    run.press("RewardedAd");
    EXPECT_EQ(run.store().getInt("AdsLimit"), 4) << "the stored count plus one";
    EXPECT_EQ(run.store().getInt("Coins"), 10050);
    // The log shows the count from before the grant, 3, although the store already holds 4, with
    // the time joined on without a space.
    EXPECT_TRUE(run.logged("Bool 3" + LocalDateTime{2026, 12, 24, 9, 5, 7}.toString()));
    EXPECT_FALSE(run.active("AdsDailyLimitExceededPanel"));
    run.press("RewardedAd");
    EXPECT_EQ(run.store().getInt("AdsLimit"), 5);
    // The limit is tested before granting: this press finds 5, so it adds neither coins nor a use.
    run.press("RewardedAd");
    EXPECT_EQ(run.store().getInt("Coins"), 20050) << "the sixth use ever is refused";
    EXPECT_TRUE(run.active("AdsDailyLimitExceededPanel"));
}

TEST(FreeCoins, LeavingTheMenuAndComingBackDoesNotStartTheCountAgain) {
    MenuRun run;
    run.h.step();
    // Four visits of two presses make eight tries. Visits 0 and 1 use four grants, the first press
    // of visit 2 takes the fifth, and the remaining three are refused.
    for (int visit = 0; visit < 4; ++visit) {
        run.press("RewardedAd");
        run.press("RewardedAd");
        // Even visits reload the menu directly and odd ones go through the shop scene, so both
        // ways back are covered.
        run.world().loadScene(visit % 2 == 0 ? "Main Menu" : "Shop"); // away and back again
        run.h.step(2);
        if (run.world().sceneName() != "Main Menu") {
            run.world().loadScene("Main Menu");
            run.h.step(2);
        }
    }
    EXPECT_EQ(run.store().getInt("AdsLimit"), 5);
    EXPECT_EQ(run.store().getInt("Coins"), 10 + 5 * 10000) << "five grants in all, not two a visit";
}

TEST(MenuCoinLabels, BothCountersFollowTheStoreFromTheFrameItChanges) {
    MenuRun run;
    run.h.step();
    EXPECT_EQ(run.text("CoinsScoreDisplay"), "10");
    // This label puts ": " before the plain number and does not pad it, so a balance of 7 reads ":
    // 7" here and "07" in the other.
    EXPECT_EQ(run.text("PlayerCoinsDisplay"), ": 10");
    run.press("RewardedAd"); // the free coins
    run.h.step();
    EXPECT_EQ(run.text("CoinsScoreDisplay"), "10010");
    EXPECT_EQ(run.text("PlayerCoinsDisplay"), ": 10010");
    // A purchase in the shop panel spends from the same balance.
    run.press("Shop");
    run.h.step();
    run.press("SkinTile2/Buy");
    run.h.step();
    // 10010 less the 750 that skin 2 costs.
    EXPECT_EQ(run.text("CoinsScoreDisplay"), "9260");
    EXPECT_EQ(run.text("PlayerCoinsDisplay"), ": 9260");
    // Whatever writes the balance (here the store itself), the labels show it the next frame.
    run.store().setInt("Coins", 7);
    run.h.step();
    EXPECT_EQ(run.text("CoinsScoreDisplay"), "07");
    EXPECT_EQ(run.text("PlayerCoinsDisplay"), ": 7");
}

TEST(FreeCoins, FiveGrantsInOneVisitReachTheLimitAndLaterPressesOnlyShowTheNotice) {
    MenuRun run;
    run.h.step();
    // No frame runs between the presses, so each one must read and store the count itself for the
    // fifth to reach the limit.
    for (int i = 0; i < 5; ++i) run.press("RewardedAd");
    EXPECT_EQ(run.store().getInt("AdsLimit"), 5);
    EXPECT_EQ(run.store().getInt("Coins"), 10 + 5 * 10000);

    // Reopening the store shows that the count is kept in saved data and not just in the menu
    // object.
    run.h.reopenStore(); // a new run of the application
    run.world().loadScene("Main Menu");
    run.h.step(2);
    run.press("RewardedAd");
    EXPECT_EQ(run.store().getInt("AdsLimit"), 5);
    EXPECT_EQ(run.store().getInt("Coins"), 50010);
    EXPECT_TRUE(run.active("AdsDailyLimitExceededPanel"));
    EXPECT_EQ(run.text("AdsDailyLimitExceededPanel"), "Limit reached");
    // The notice stays for 2 s: still up after 1.9 s, gone after 2.1 s.
    run.h.stepSeconds(1.9);
    EXPECT_TRUE(run.active("AdsDailyLimitExceededPanel"));
    run.h.stepSeconds(0.2);
    EXPECT_FALSE(run.active("AdsDailyLimitExceededPanel"));
}

TEST(PlayGame, ShowsTheLoadingPanelAndStartsALevel) {
    MenuRun run;
    run.h.step();
    run.press("PlayGame");
    // The panel must be up within the press, as the scene changes in the very next frame. The
    // click count is read before that step too, while the menu still exists.
    EXPECT_TRUE(run.active("LoadingScreen"));
    EXPECT_EQ(run.menu().clickSound->playCount(), 0) << "play makes no click";
    run.h.step();
    EXPECT_EQ(run.world().sceneName(), "Level");
}

TEST(DemonstrationPlane, FiresSevenShotsEveryFifthOfASecondWearingTheSelectedSkin) {
    MenuRun run;
    run.h.step(); // starts: the first burst comes 0.2 s later
    // Eleven frames are 0.183 s, just short of the first burst; the twelfth reaches 0.2 s.
    run.h.step(11);
    EXPECT_EQ(run.h.clonesOf("PlayerBulletMainMenu"), 0);
    run.h.step(1);
    EXPECT_EQ(run.h.clonesOf("PlayerBulletMainMenu"), 7);
    run.h.stepSeconds(1.0);
    // Five more bursts fit into the second, so 6 * 7 = 42. The sum holds only while no shot of the
    // first burst has been removed yet.
    EXPECT_EQ(run.h.clonesOf("PlayerBulletMainMenu"), 42);

    GameObject& plane = run.menu().player->object();
    EXPECT_EQ(plane.get<SpriteRenderer>()->sprite.name, "player_skin_0");
    // The plane looks up the selection again while the menu runs, so a stored change shows in the
    // next frame without a reload.
    run.store().setInt("SelectedSkin", 4);
    run.h.step();
    EXPECT_EQ(plane.get<SpriteRenderer>()->sprite.name, "player_skin_4");
    // The catalogue yields null for such an index, and the plane then leaves its sprite untouched
    // instead of falling back to item 0.
    run.store().setInt("SelectedSkin", 40); // outside the catalogue: the plane keeps its look
    run.h.step();
    EXPECT_EQ(plane.get<SpriteRenderer>()->sprite.name, "player_skin_4");
}
