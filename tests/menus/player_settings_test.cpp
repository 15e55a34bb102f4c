// The settings players expect, through the scene harness: each one set on the settings page does
// what it says, and holds after the game starts again from its store. Also the menu's own fixes:
// DONE closes the settings panel, the lock shows its state, the best score line, the first-run
// hint, solid panels and the demonstration plane's shots clear of the title.
#include "enemies/explosion.h"
#include "level/game_manager.h"
#include "menus/player_settings_panel.h"
#include "platform/physics2d.h"
#include "platform/render.h"
#include "player/player.h"
#include "progress/prefs_keys.h"
#include "tests/menus/menus_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace zv;
using zv::testing::MenuRun;

namespace {

/// The game started again on the store as it stands: a new run of the application in `scene`.
void restart(MenuRun& run, std::string_view scene) {
    // The steps follow the order of a real start: the store is reopened first, so the scene reads
    // what was kept. The volumes go back to full, so a later 0.3 can only come from the stored
    // settings. `initDone` is static and outlives the scene, so it is cleared before the load.
    run.h.reopenStore();
    run.world().setGroupVolumes(1, 1); // a new process starts at full volume
    MainMenuScript::initDone = false;
    run.world().loadSceneNow(scene);
    run.h.step(2);
}

/// Opens the settings page on the menu.
PlayerSettingsPanel& openPage(MenuRun& run) {
    // The menu scene must be loaded and stepped before this, since `press` fails on a button that
    // is not active. MoreSettings is pressed only after the settings panel has had 0.3 seconds.
    // Loading a scene builds a new page, so tests call this again after each restart.
    run.press("Settings");
    run.h.stepSeconds(0.3);
    run.press("MoreSettings");
    run.h.step();
    return *PlayerSettingsPanel::Instance;
}

Slider& slider(MenuRun& run, std::string_view name) {
    GameObject* o = run.world().find(name);
    EXPECT_NE(o, nullptr) << name;
    return *o->get<Slider>();
}

/// How far the aircraft moves for a drag of 100 device pixels to the right.
float dragMove(MenuRun& run) {
    // The result is a difference in world units, so the starting place does not matter as long as
    // the plane stays clear of the edge of its box. Tests restart the level before each call,
    // which gives the plane its full room again.
    const float before = Player::Instance->transform().position().x;
    run.h.drag({100, 0});
    run.h.step();
    return Player::Instance->transform().position().x - before;
}

} // namespace

TEST(PlayerSettings, DragSensitivityScalesTheDragAndHoldsAfterARestart) {
    MenuRun run;
    run.h.step();
    openPage(run);
    EXPECT_EQ(run.text("SensitivityText"), "1.0x") << "one to one until the player says otherwise";
    // 2.04 lies between two tenths on purpose. The label alone could round it for display, so the
    // drag below checks the stored value too: 2.0 x 0.5 gives 1.0, while an unrounded 2.04 would
    // give 1.02 and miss the tolerance of 0.0001.
    slider(run, "SensitivitySlider").setValue(2.04f);
    run.h.step();
    EXPECT_EQ(run.text("SensitivityText"), "2.0x") << "kept in tenths";

    restart(run, "Level");
    EXPECT_NEAR(dragMove(run), 1.0f, 1e-4f) << "twice the one-to-one 0.5";
    restart(run, "Main Menu");
    openPage(run);
    EXPECT_EQ(run.text("SensitivityText"), "2.0x");
    // 0.1 is below the slider's range and ends as 0.5, so the same drag moves 0.5 x 0.5 = 0.25. No
    // frame runs before the restart, so the new value has to be in the store already.
    slider(run, "SensitivitySlider").setValue(0.1f);
    restart(run, "Level");
    EXPECT_NEAR(dragMove(run), 0.25f, 1e-4f) << "the slider stops at half";
}

TEST(PlayerSettings, TowardTheFingerFliesThePlaneToWhereTheFingerIsAndHoldsAfterARestart) {
    MenuRun run;
    run.h.step();
    openPage(run);
    EXPECT_EQ(run.text("SteerMode"), "WITH FINGER");
    run.press("SteerMode");
    EXPECT_EQ(run.text("SteerMode"), "TOWARD FINGER");

    restart(run, "Level");
    Player& p = *Player::Instance;
    const Vec3 start = p.transform().position();
    // A finger resting on the screen's right edge, two units below the middle: no movement at all.
    const Vec2 screen = run.h.device().screenSize();
    // A stationary touch carries no drag, so steering by finger movement would leave the plane
    // where it is. Any motion here has to come from the finger's position.
    Touch finger;
    finger.phase = TouchPhase::Stationary;
    // The view is ten units high, so a fifth of the screen's height is two units. The finger sits
    // at 0.5 - 0.2 = 0.3 of the height, which is y = -2 in the world and the base of the height
    // expected below.
    finger.position = {screen.x, screen.y / 2 - screen.y * 0.2f};
    // The touch is handed over again before every step, so the finger counts as held for all 90
    // frames. That is time enough for the plane to arrive and settle.
    for (int i = 0; i < 90; ++i) {
        run.h.touches({finger});
        run.h.step();
    }
    const Vec3 end = p.transform().position();
    EXPECT_FLOAT_EQ(end.x, 2.0f) << "it flew right until the box stopped it (start " << start.x << ")";
    EXPECT_NEAR(end.y, -2.0f + p.towardLead, 1e-3f) << "it waits above the finger";
    // An empty list lifts the finger. The position is then compared exactly, so any drift or slide
    // back toward the start would fail.
    run.h.touches({});
    run.h.step();
    EXPECT_EQ(p.transform().position(), end) << "without a finger it stays";
}

TEST(PlayerSettings, MusicEffectsAndMuteSetTheSoundGroupsAndHoldAfterARestart) {
    MenuRun run;
    run.h.step();
    openPage(run);
    // No frame runs between setting the sliders and reading the groups, so the change has to be
    // applied by the slider's own callback and not by a later update.
    slider(run, "MusicSlider").setValue(0.3f);
    slider(run, "EffectsSlider").setValue(0.8f);
    EXPECT_FLOAT_EQ(run.world().musicVolume(), 0.3f) << "sound changes at once";
    EXPECT_FLOAT_EQ(run.world().effectsVolume(), 0.8f);
    EXPECT_EQ(run.text("MusicText"), "30");
    EXPECT_EQ(run.text("EffectsText"), "80");

    // `restart` puts both groups at full volume first. If the level did not read the store, these
    // checks would find 1.0 instead of 0.3 and 0.8.
    restart(run, "Level");
    EXPECT_FLOAT_EQ(run.world().musicVolume(), 0.3f) << "the level applies the stored mix";
    EXPECT_FLOAT_EQ(run.world().effectsVolume(), 0.8f);

    restart(run, "Main Menu");
    openPage(run);
    run.press("MuteSwitch");
    EXPECT_EQ(run.text("MuteSwitch"), "ON");
    // One sum covers both groups: with neither volume below zero, it is zero only when both are
    // silent. The mute is a setting of its own beside the two volumes, which is why the label
    // still reads 30 and the last press brings 0.3 straight back.
    EXPECT_EQ(run.world().musicVolume() + run.world().effectsVolume(), 0.0f);
    restart(run, "Main Menu");
    EXPECT_EQ(run.world().musicVolume() + run.world().effectsVolume(), 0.0f) << "still muted";
    openPage(run);
    EXPECT_EQ(run.text("MusicText"), "30") << "muting keeps the volumes for later";
    run.press("MuteSwitch");
    EXPECT_FLOAT_EQ(run.world().musicVolume(), 0.3f);
}

TEST(PlayerSettings, ReducedFlashingHoldsOneSoftDimAndSoftensExplosionsAfterARestart) {
    // The blink's alpha at each quarter second of a lost life, with and without the setting.
    auto blink = [](bool reduced) {
        // Each call makes its own run on a fresh store, so the first call's choices cannot leak
        // into the second. The check for OFF confirms that starting point before the switch is
        // pressed.
        MenuRun run;
        run.h.step();
        openPage(run);
        EXPECT_EQ(run.text("ReducedFlashingSwitch"), "OFF");
        if (reduced) run.press("ReducedFlashingSwitch");
        restart(run, "Level");
        Player& p = *Player::Instance;
        // With the health bar at zero the next hit costs a life, which starts the blink. The shot
        // is made by hand on top of the plane, with an enemy bullet's tag and a collider, so that
        // one step is enough for the hit.
        p.playerHealth->get<Slider>()->setValue(0);
        GameObject& bullet = run.world().create("Shot");
        bullet.setTag("BeginnerEnemyPlanesBullet");
        bullet.transform().setPosition(p.transform().position());
        bullet.add<BoxCollider2D>().setSize({0.2f, 0.2f});
        run.h.step();
        EXPECT_TRUE(p.isRespawning) << "the shot cost a life";
        std::vector<float> alphas;
        // Eight samples, 0.25 seconds apart, cover two seconds of the blink. The explosion's alpha
        // is appended after them as the ninth value.
        for (int i = 0; i < 8; ++i) {
            run.h.stepSeconds(0.25);
            alphas.push_back(p.rend->color.a);
        }
        // An explosion left now is softened too.
        GameObject& boom = run.world().create("Boom");
        boom.add<SpriteRenderer>();
        boom.add<Explosion>();
        run.h.step();
        alphas.push_back(boom.get<SpriteRenderer>()->color.a);
        return alphas;
    };
    const std::vector<float> usual = blink(false), gentle = blink(true);
    ASSERT_EQ(usual.size(), 9u);
    // `end() - 1` leaves the explosion's alpha out of the search. With it in, a blink that held
    // one steady value could still show a different minimum and maximum.
    EXPECT_NE(*std::min_element(usual.begin(), usual.end() - 1),
              *std::max_element(usual.begin(), usual.end() - 1))
        << "the usual blink flickers";
    // `i + 1 < size` stops at index 7 for the same reason: the ninth value is the explosion's and
    // has its own expectation, 0.4 against the usual 1.0.
    for (size_t i = 0; i + 1 < gentle.size(); ++i) EXPECT_FLOAT_EQ(gentle[i], 0.55f) << "quarter " << i;
    EXPECT_FLOAT_EQ(usual.back(), 1.0f);
    EXPECT_FLOAT_EQ(gentle.back(), 0.4f);
}

TEST(PlayerSettings, HighContrastAndBindingsAreStoredAndReadBackAfterARestart) {
    MenuRun run;
    run.h.step();
    PlayerSettingsPanel& page = openPage(run);
    EXPECT_EQ(run.text("HighContrastSwitch"), "OFF");
    run.press("HighContrastSwitch");
    EXPECT_EQ(run.store().getInt("HighContrast"), 1);

    run.press("KeyBindings"); // the keys and pad have a page of their own
    EXPECT_EQ(run.text("BindKeyLeft"), "Left");
    run.press("BindKeyLeft");
    EXPECT_EQ(run.text("BindKeyLeft"), "PRESS A KEY");
    EXPECT_FALSE(page.takeKey("Tab")) << "Tab and Enter stay for moving about";
    EXPECT_FALSE(page.takePadButton("a")) << "a key's slot takes no pad button";
    EXPECT_TRUE(page.takeKey("W")) << "W was Up's second key";
    EXPECT_EQ(run.text("BindKeyLeft"), "W");
    EXPECT_EQ(run.text("BindKey2Up"), "-") << "a key does one thing";
    run.press("BindPadPause");
    EXPECT_TRUE(page.takePadButton("y"));
    run.press("BindKey2Pause");
    page.cancelListening();
    EXPECT_EQ(run.text("BindKey2Pause"), "-") << "given up: the binding stays";

    restart(run, "Main Menu");
    std::string problems;
    const PlayerSettings kept = PlayerSettings::load(run.store(), problems);
    EXPECT_EQ(problems, "");
    EXPECT_TRUE(kept.highContrast);
    EXPECT_EQ(kept.keys[size_t(SteerAction::Left)][0], keyIndex("W"));
    EXPECT_EQ(kept.keys[size_t(SteerAction::Up)][1], PlayerSettings::unbound);
    EXPECT_EQ(kept.pad[size_t(SteerAction::Pause)], padButtonIndex("y"));
    openPage(run);
    EXPECT_EQ(run.text("HighContrastSwitch"), "ON");
    EXPECT_EQ(run.text("BindPadPause"), "Y");
}

TEST(PlayerSettings, ADamagedStoreSaysWhatItCouldNotUseAndFallsBackToTheDefaults) {
    // The values are written before the menu is built, so its first load meets them. Each is out
    // of range in its own way: a sensitivity too high, a key number that names no key and a volume
    // below zero. Unlike a slider's value, the stored 9 is not pulled to the nearest limit but
    // replaced by the default.
    MenuRun run("Main Menu", [](Harness& h) {
        h.store().setFloat("DragSensitivity", 9.0f);
        h.store().setInt("Key_Left", 4000);
        h.store().setFloat("MusicVolume", -1.0f);
    });
    run.h.step();
    openPage(run);
    EXPECT_EQ(run.text("SensitivityText"), "1.0x");
    EXPECT_EQ(run.text("BindKeyLeft"), "Left");
    EXPECT_EQ(run.text("MusicText"), "100");
    // All three names must stand in one error line. Three separate lines with one name each would
    // not satisfy the condition.
    bool told = false;
    for (const Log::Line& line : run.h.log().lines())
        told |= line.level == Log::Level::Error &&
                line.text.find("DragSensitivity = 9") != std::string::npos &&
                line.text.find("Key_Left = 4000 names no key") != std::string::npos &&
                line.text.find("MusicVolume") != std::string::npos;
    EXPECT_TRUE(told) << "every value it could not use is named";
}

TEST(BestScore, TheMenuAndTheGameOverPanelShowTheBestKeptBesideTheScore) {
    MenuRun run("Main Menu", [](Harness& h) {
        // The last score is lower than the best, so a menu line that read the wrong entry would
        // show 1,370.
        h.store().setInt("BestScore", 2340);
        h.store().setInt("Score", 1370);
    });
    run.h.step();
    EXPECT_EQ(run.text("BestScore"), "Best 2,340");
    restart(run, "Level");
    // The run is ended by hand: a score above the stored 2,340 and no lives left. The score has
    // eight digits so that the label needs two separators.
    GameManager::Instance->score = 12345678;
    Player::Instance->liveScoreValue = 0;
    run.h.stepSeconds(1);
    // The rating box may come up before the game over panel, so it is dismissed only if it is
    // there.
    if (run.shown("RateBox")) run.press("Later");
    run.h.step(2);
    ASSERT_TRUE(run.shown("GameOverPanel"));
    EXPECT_EQ(run.store().getInt("BestScore"), 12345678) << "a higher run becomes the best";
    EXPECT_EQ(run.text("GameOverPanel/BestScore"), "Best 12,345,678");
    restart(run, "Main Menu");
    EXPECT_EQ(run.text("BestScore"), "Best 12,345,678");
}

TEST(FirstRunHint, ShowsOverThePlaneUntilTheFirstDragAndNeverAfter) {
    MenuRun run("Level");
    run.h.step();
    ASSERT_TRUE(run.shown("FirstRunHint"));
    EXPECT_EQ(run.text("FirstRunHint"), "Drag anywhere to fly");
    // The finger goes down and then rests, which gives touches without movement. The hint must
    // tell these from the drag of 30 pixels that follows.
    run.h.touch(TouchPhase::Began);
    run.h.step();
    run.h.touch(TouchPhase::Stationary);
    run.h.step();
    EXPECT_TRUE(run.shown("FirstRunHint")) << "a finger that rests has not flown yet";
    run.h.drag({30, 0});
    run.h.step();
    EXPECT_FALSE(run.shown("FirstRunHint"));
    restart(run, "Level");
    EXPECT_FALSE(run.shown("FirstRunHint")) << "the next run knows the player has flown";
}

TEST(MenuFixes, DoneClosesTheSettingsPanelAndTheLockShowsItsState) {
    MenuRun run;
    run.h.step();
    run.press("Settings");
    run.h.stepSeconds(0.3);
    // The reference is kept across both presses, so all three colours are read from the same
    // button. The last comparison is exact: the colour has to depend on the lock's state alone.
    Button& track = *run.world().find("SwitchButton")->get<Button>();
    const Color off = track.color;
    run.press("SwitchButton");
    run.h.stepSeconds(0.3);
    const Color on = track.color;
    EXPECT_NE(on, off) << "locked reads in another colour";
    run.press("SwitchButton");
    run.h.stepSeconds(0.3);
    EXPECT_EQ(track.color, off);

    slider(run, "VolumeSlider").setValue(0.4f);
    run.press("DoneButton");
    run.h.stepSeconds(0.6);
    EXPECT_FALSE(run.active("VolumePanel")) << "DONE closes the panel";
    EXPECT_TRUE(run.active("PlayGame"));
    EXPECT_FLOAT_EQ(run.store().getFloat("VolumeValue"), 0.4f) << "and keeps the volume";
    run.press("Settings");
    run.h.stepSeconds(0.3);
    EXPECT_TRUE(run.active("VolumePanel")) << "the next press opens it again";
}

TEST(MenuFixes, PanelsThatHoldButtonsAreSolidAndTheDemonstrationShotsStayBelowTheTitle) {
    MenuRun run;
    run.h.step();
    for (const char* opener : {"PlayerSkins", "Maps", "Settings", "Shop"}) {
        run.press(opener);
        run.h.stepSeconds(0.3);
    }
    run.press("MoreSettings");
    for (GameObject* o : run.world().sceneObjects()) {
        const Panel* p = o->get<Panel>();
        // Panels with an alpha of 0.3 or less are passed over as light tints. Any other panel with
        // a button under it must be fully opaque, so 0.95 would fail.
        if (p && o->getInChildren<Button>() && p->color.a > 0.3f) {
            EXPECT_EQ(p->color.a, 1.0f) << o->name() << " lets what lies under it show through";
        }
    }

    // At rest and with a panel up, no shot of the demonstration plane reaches the title's rows,
    // and at rest the plane itself stands clear of the title, PLAY and the leaderboard button.
    MenuRun menu;
    menu.h.step();
    const Vec3 at = menu.world().find("PlayerMainMenu")->transform().position();
    // This turns world units into canvas pixels: 64 to a unit, with the world's origin at (180,
    // 320) on the 360 x 640 canvas. The plane counts as a square of 1.1 units, so at the origin it
    // would span 144.8 to 215.2 across and 284.8 to 355.2 upward.
    const Rect plane{180 + (at.x - 0.55f) * 64, 320 + (at.y - 0.55f) * 64, 1.1f * 64, 1.1f * 64};
    for (const char* name : {"Title", "BestScore", "PlayGame", "LeaderboardButton"}) {
        const Rect r = menu.world().find(name)->get<Widget>()->canvasRect();
        // Two rectangles are apart when one ends before the other begins on at least one axis.
        // Edges that just touch count as apart.
        const bool apart = plane.x + plane.width <= r.x || r.x + r.width <= plane.x ||
                           plane.y + plane.height <= r.y || r.y + r.height <= plane.y;
        EXPECT_TRUE(apart) << "the plane at rest lies under " << name;
    }
    // The same conversion backwards, from canvas to world: a lower edge at y = 480 would be (480 -
    // 320) / 64 = 2.5 units.
    const float titleBottom = (menu.world().find("BestScore")->get<Widget>()->canvasRect().y - 320) / 64;
    // The start value lies far below the view, so if no shot is ever seen, the check that the
    // plane fires fails.
    float highest = -10;
    for (int i = 0; i < 240; ++i) {
        // The first 120 frames run with the menu at rest and the other 120 with the maps panel up.
        // The scene's objects are read anew each frame because shots come and go.
        if (i == 120) menu.press("Maps");
        menu.h.step();
        for (GameObject* o : menu.world().sceneObjects())
            if (o->name() == "PlayerBulletMainMenu") highest = std::max(highest, o->transform().position().y);
    }
    EXPECT_GT(highest, 0.5f) << "the plane fires";
    // A shot's position is not its tip, so 0.16 units are added before the comparison.
    EXPECT_LT(highest + 0.16f, titleBottom) << "a shot's tip stays below the best score line";
}

TEST(PlayerSettings, WhatTheDeviceCannotDoStaysOffTheMenus) {
    struct Case {
        const char* device;
        bool canQuit, keys, vibrates;
    };
    for (const Case& c : {Case{"desktop", true, true, false},
                          {"phone's page", false, false, true},
                          {"page with a keyboard", false, true, false}}) {
        const auto [device, canQuit, keys, vibrates] = c;
        MenuRun run("Main Menu", [&c](Harness& h) {
            h.device().quitAllowed = c.canQuit;
            h.device().keys = c.keys;
            h.device().vibrates = c.vibrates;
        });
        run.h.step();
        // Made all the same, hidden: every front end's scene holds the same objects.
        EXPECT_EQ(run.world().findIncludingInactive("ExitGame")->activeSelf(), canQuit) << device << ": the menu's x";
        EXPECT_EQ(run.world().findIncludingInactive("exitgame")->activeSelf(), canQuit)
            << device << ": the settings' QUIT";
        openPage(run);
        EXPECT_EQ(run.active("KeyBindings"), keys) << device << ": KEYS AND PAD";
        EXPECT_EQ(run.text("VibrationSwitch"), vibrates ? "ON" : "OFF") << device;
        run.h.press("VibrationSwitch");
        EXPECT_EQ(run.store().getInt("Vibration", 1), vibrates ? 0 : 1)
            << device << ": a device that cannot vibrate keeps the stored choice";
    }
}
