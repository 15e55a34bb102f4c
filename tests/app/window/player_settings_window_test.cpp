// The settings in the desktop window: bindings taken from made-up key and pad events and used
// after a restart, the pause panel taking the keyboard focus, full screen without a window
// manager and the window's placement kept, and what the renderer shows: the high-contrast
// palette, rimmed enemy rounds, outlined light text and a replay's state line.
#include "app/window/art_bank.h"
#include "app/window/mixer_audio.h"
#include "app/window/offscreen_renderer.h"
#include "app/window/window_input.h"
#include "app/window/window_placement.h"
#include "player/player.h"
#include "services/prefs.h"
#include "tests/menus/menus_fixture.h"
#include "tests/app/window/window_events.h"

#include <SDL.h>

#include <cstdlib>
#include <vector>

using namespace zv;
using namespace zv::app;
using zv::testing::MenuRun;
using zv::testing::frame;
using zv::testing::key;
using zv::testing::pad;
using zv::testing::startSdl;

namespace {
/// The name of the object whose widget has the keyboard focus ("" for none).
std::string focusedName(MenuRun& run, WindowInput& input) {
    for (GameObject* o : run.world().sceneObjects())
        for (const auto& c : o->components())
            if (c->id() == input.widgets().focus()) return o->name();
    return "";
}

/// How far the aircraft moves in ten frames with `k` held.
float heldMove(MenuRun& run, WindowInput& input, SDL_Keycode k) {
    const float before = Player::Instance->transform().position().x;
    frame(run, input, {key(k)});
    for (int i = 0; i < 9; ++i) frame(run, input);
    frame(run, input, {key(k, false)});
    return Player::Instance->transform().position().x - before;
}

/// From the menu to the KEYS AND PAD page: Settings, MORE SETTINGS, then the page's own button.
void openKeysPage(MenuRun& run, WindowInput& input) {
    frame(run, input);
    run.press("Settings");
    run.h.stepSeconds(0.3);
    run.press("MoreSettings");
    frame(run, input);
    run.press("KeyBindings");
    frame(run, input);
}
} // namespace

TEST(WindowSettings, KeysAndPadButtonsTakenOnThePageSteerAndPauseAfterARestart) {
    startSdl();
    MenuRun run;
    WindowInput input;
    openKeysPage(run, input);

    run.press("BindKeyLeft");
    frame(run, input, {key(SDLK_ESCAPE)});
    EXPECT_EQ(run.text("BindKeyLeft"), "Left") << "Escape gives up";
    EXPECT_TRUE(run.active("KeyBindingsPanel")) << "and leaves the page open";
    run.press("BindKeyLeft");
    frame(run, input, {key(SDLK_j)});
    EXPECT_EQ(run.text("BindKeyLeft"), "J");
    run.press("BindKeyPause");
    frame(run, input, {key(SDLK_p)});
    EXPECT_EQ(run.text("BindKeyPause"), "P");
    run.press("BindPadPause");
    frame(run, input, {pad(SDL_CONTROLLER_BUTTON_Y)});
    EXPECT_EQ(run.text("BindPadPause"), "Y");

    run.h.reopenStore();
    run.world().loadSceneNow("Level");
    WindowInput fresh; // the next run of the window reads the bindings from the store
    frame(run, fresh);
    EXPECT_LT(heldMove(run, fresh, SDLK_j), -0.1f) << "J steers left";
    EXPECT_EQ(heldMove(run, fresh, SDLK_LEFT), 0.0f) << "the arrow gave its place to J";
    EXPECT_LT(heldMove(run, fresh, SDLK_a), -0.1f) << "the second key still steers";

    frame(run, fresh, {pad(SDL_CONTROLLER_BUTTON_START)});
    frame(run, fresh);
    EXPECT_FALSE(run.active("PausePanel")) << "Start no longer pauses";
    frame(run, fresh, {pad(SDL_CONTROLLER_BUTTON_Y)});
    frame(run, fresh);
    EXPECT_TRUE(run.active("PausePanel")) << "Y does";
    frame(run, fresh, {key(SDLK_RETURN)});
    frame(run, fresh);
    EXPECT_FALSE(run.active("PausePanel")) << "Enter pressed the focused RESUME";
    frame(run, fresh, {key(SDLK_p)});
    frame(run, fresh);
    EXPECT_TRUE(run.active("PausePanel")) << "and P pauses";
}

TEST(WindowSettings, ABindingWaitsOnlyWhileItsButtonHasTheFocusAndAMovedKeyIsSaid) {
    startSdl();
    {
        MenuRun run;
        WindowInput input;
        openKeysPage(run, input);
        run.press("BindKey2Left");
        ASSERT_EQ(run.text("BindKey2Left"), "PRESS A KEY");
        frame(run, input, {key(SDLK_TAB)});
        EXPECT_NE(focusedName(run, input), "BindKey2Left");
        EXPECT_EQ(run.text("BindKey2Left"), "A") << "the focus left: the binding gave up";
        frame(run, input, {key(SDLK_j)});
        EXPECT_EQ(run.text("BindKey2Left"), "A") << "J went nowhere";
        EXPECT_EQ(run.text("BindKeyLeft"), "Left");
    }
    struct Case {
        const char* binding;
        SDL_Event press;
        const char* lost;  ///< the binding the key or button was taken from
        const char* note;
    };
    const Case cases[] = {
        {"BindKeyLeft", key(SDLK_d), "BindKey2Right", "D moved from RIGHT to LEFT"},
        {"BindPadLeft", pad(SDL_CONTROLLER_BUTTON_START), "BindPadPause", "START moved from PAUSE to LEFT"},
    };
    for (const Case& c : cases) {
        MenuRun run;
        WindowInput input;
        openKeysPage(run, input);
        const std::string help = run.text("KeysNote");
        run.press(c.binding);
        frame(run, input, {c.press});
        EXPECT_EQ(run.text(c.lost), "-") << c.binding << ": the other binding shows as unbound";
        EXPECT_EQ(run.text("KeysNote"), c.note);
        run.press("BindKeyDown");
        EXPECT_EQ(run.text("KeysNote"), help) << "the next binding puts the help back";
    }
}

TEST(WindowSettings, ThePausePanelOpensWithTheFocusOnResume) {
    startSdl();
    MenuRun run("Level");
    WindowInput input;
    frame(run, input);
    EXPECT_EQ(focusedName(run, input), "");
    frame(run, input, {key(SDLK_ESCAPE)});
    frame(run, input);
    ASSERT_TRUE(run.active("PausePanel"));
    EXPECT_EQ(focusedName(run, input), "Resume");
}

TEST(WindowSettings, FullScreenWithoutAWindowManagerCoversTheDisplayAndThePlacementIsKept) {
    startSdl();
    SDL_Rect display{};
    SDL_GetDisplayBounds(0, &display);
    SDL_Window* window = SDL_CreateWindow("Zelvora", 0, 0, 360, 640, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    auto size = [](SDL_Window* w) {
        int width = 0, height = 0;
        SDL_GetWindowSize(w, &width, &height);
        return SDL_Point{width, height};
    };
    WindowPlacement placement(window);
    placement.toggleFullscreen();
    EXPECT_EQ(size(window).x, display.w)
        << "nobody answers a full-screen request: the window covers the display";
    EXPECT_EQ(size(window).y, display.h);
    placement.toggleFullscreen();
    EXPECT_EQ(size(window).x, 360);
    EXPECT_EQ(size(window).y, 640);

    SDL_SetWindowSize(window, 405, 720);
    placement.toggleFullscreen();
    FilePreferences store;
    placement.remember(store);
    EXPECT_EQ(store.getInt("WindowWidth"), 405) << "the windowed size, not the display's";
    EXPECT_EQ(store.getInt("WindowFullscreen"), 1);
    SDL_DestroyWindow(window);

    SDL_Window* next = SDL_CreateWindow("Zelvora", 0, 0, 360, 640, SDL_WINDOW_RESIZABLE);
    WindowPlacement again(next);
    again.restore(store);
    EXPECT_TRUE(again.fullscreen());
    EXPECT_EQ(size(next).x, display.w);
    again.toggleFullscreen();
    EXPECT_EQ(size(next).x, 405);
    EXPECT_EQ(size(next).y, 720);
    SDL_DestroyWindow(next);
}

namespace {
/// A scene of one sprite in the middle over a flat background, drawn at 360 x 640.
struct Sprite1 {
    explicit Sprite1(std::string sprite)
        : h([sprite](World& w) {
              auto& r = w.create("Round").add<SpriteRenderer>();
              r.sprite.name = sprite;
              r.size = {2, 2};
          }) {
        renderer = makeOffscreen(360, 640);
    }
    RgbImage draw() {
        renderer->render(h.world());
        RgbImage img;
        renderer->readPixels(0, 0, renderer->width(), renderer->height(), img);
        return img;
    }
    Harness h;
    std::shared_ptr<OffscreenRenderer> renderer;
};

int countPixels(const RgbImage& img, bool (*wanted)(int r, int g, int b)) {
    int n = 0;
    for (size_t i = 0; i + 2 < img.pixels.size(); i += 3)
        if (wanted(img.pixels[i], img.pixels[i + 1], img.pixels[i + 2])) ++n;
    return n;
}
} // namespace

TEST(WindowSettings, HighContrastDrawsEveryEnemyRoundYellowOnBlackAndThePlayersShotsPaleBlue) {
    startSdl();
    auto yellow = [](int r, int g, int b) { return r > 200 && g > 190 && b < 120; };
    auto blue = [](int r, int g, int b) { return b > 220 && g > 190 && b > r + 30; };
    struct Case {
        const char* sprite;
        bool (*colour)(int, int, int);
    };
    for (auto [sprite, colour] : {Case{"bullet_enemy_c130", +yellow},
                                  {"bullet_enemy_helicopter", +yellow},
                                  {"bullet_enemy_beginner", +yellow},
                                  {"bullet_diamond", +blue}}) {
        Sprite1 scene(sprite);
        const int before = countPixels(scene.draw(), colour);
        scene.h.store().setInt("HighContrast", 1);
        const int after = countPixels(scene.draw(), colour);
        EXPECT_GT(after, before + 200) << sprite;
    }
}

TEST(WindowSettings, EnemyRoundsWearADarkRimAndNoneIsOneOfThePlayersColours) {
    // The opaque pixels' mean colour of a picture, and the share of them that is dark.
    struct Look {
        float r = 0, g = 0, b = 0, dark = 0;
    };
    auto look = [](const char* name) {
        const ArtImage& img = artImage(name);
        Look l;
        int opaque = 0;
        for (size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
            if (img.rgba[i + 3] < 200) continue;
            ++opaque;
            const int r = img.rgba[i], g = img.rgba[i + 1], b = img.rgba[i + 2];
            if (r + g + b < 150) l.dark += 1;
            l.r += float(r), l.g += float(g), l.b += float(b);
        }
        if (opaque > 0)
            l.r /= float(opaque), l.g /= float(opaque), l.b /= float(opaque), l.dark /= float(opaque);
        return l;
    };
    const char* players[] = {"bullet_fire", "bullet_arrow", "bullet_diamond"};
    for (const char* enemy : {"bullet_enemy_beginner", "bullet_enemy_fighter", "bullet_enemy_helicopter",
                              "bullet_enemy_c130", "bullet_enemy_ring", "bullet_c130", "bullet_ring"}) {
        const Look e = look(enemy);
        EXPECT_GT(e.dark, 0.15f) << enemy << " has no rim to stand out from a bright map";
        for (const char* player : players) {
            const Look p = look(player);
            const float apart = std::abs(e.r - p.r) + std::abs(e.g - p.g) + std::abs(e.b - p.b);
            EXPECT_GT(apart, 60.0f) << enemy << " looks like " << player;
        }
    }
}

TEST(WindowSettings, LightTextIsOutlinedAndAReplayShowsItsStateOnTheScreen) {
    startSdl();
    Harness h([](World& w) {
        auto& back = w.create("Back").add<Panel>();
        back.stretch = true;
        back.size = {0, 0};
        back.color = {1, 1, 1, 1};
        auto& t = w.create("Hud").add<Text>();
        t.text = "SCORE";
        t.fontSize = 30;
        t.size = {200, 50};
    });
    auto renderer = makeOffscreen(360, 640);
    auto draw = [&] {
        renderer->render(h.world());
        RgbImage img;
        renderer->readPixels(0, 0, 360, 640, img);
        return img;
    };
    auto dark = [](int r, int g, int b) { return r + g + b < 200; };
    EXPECT_GT(countPixels(draw(), +dark), 100) << "white text on white shows by its outline";

    auto gold = [](int r, int g, int b) { return r > 200 && g > 150 && g < 230 && b < 110; };
    const int before = countPixels(draw(), +gold);
    renderer->setBanner("REPLAY PAUSED - Space resumes");
    EXPECT_GT(countPixels(draw(), +gold), before + 100) << "the state line is drawn";
    renderer->setBanner("");
    EXPECT_EQ(countPixels(draw(), +gold), before);
}

TEST(WindowSettings, TheMixerPlaysMusicAndEffectsAtTheirOwnVolumesAndFollowsAChangeAtOnce) {
    startSdl();
    auto mixer = MixerAudio::open();
    if (!mixer) GTEST_SKIP() << "no audio device, not even the dummy one: " << SDL_GetError();
    Harness h{[](World& w) {
        auto& music = w.create("Music").add<AudioSource>();
        music.clip = "music_menu";
        music.loop = true;
        music.volume = 0.5f;
        w.create("Coin").add<AudioSource>().clip = "coin";
    }};
    h.world().setAudio(mixer);
    auto& music = *h.find("Music")->get<AudioSource>();
    auto& coin = *h.find("Coin")->get<AudioSource>();
    h.world().setGroupVolumes(0.5f, 1);
    music.play();
    coin.play();
    EXPECT_NEAR(mixer->level(music), 0.25f, 0.01f) << "its own half of the music group's half";
    EXPECT_NEAR(mixer->level(coin), 1.0f, 0.01f);
    h.world().setGroupVolumes(1, 0);
    EXPECT_NEAR(mixer->level(music), 0.5f, 0.01f) << "a sounding source follows at once";
    EXPECT_NEAR(mixer->level(coin), 0.0f, 0.01f);
    h.world().setGroupVolumes(1, 1);
    h.world().setAudio(std::make_shared<SilentAudio>());
}
