// A full-screen ad takes every press in the window (and on the page, which shares its input):
// the mouse, a finger, Tab and Enter, Escape and the pad reach only the ad's own close button.
#include "app/window/window_input.h"
#include "tests/app/window/window_events.h"
#include "tests/menus/menus_fixture.h"

#include <SDL.h>

using namespace zv;
using namespace zv::app;
using zv::testing::frame;
using zv::testing::key;
using zv::testing::MenuRun;
using zv::testing::pad;
using zv::testing::startSdl;

namespace {
/// A left click at the middle of the widget called `name`, in window pixels of a 360 x 640 window.
std::vector<SDL_Event> clickOn(MenuRun& run, const char* name) {
    GameObject* o = findByPath(run.world(), name);
    EXPECT_NE(o, nullptr) << name;
    const Rect r = o ? o->get<Widget>()->canvasRect() : Rect{};
    const int x = int(r.x + r.width / 2), y = int(640 - (r.y + r.height / 2));
    SDL_Event down{}, up{};
    down.type = SDL_MOUSEBUTTONDOWN;
    up.type = SDL_MOUSEBUTTONUP;
    for (SDL_Event* e : {&down, &up}) {
        e->button.button = SDL_BUTTON_LEFT;
        e->button.x = x;
        e->button.y = y;
    }
    return {down, up};
}

/// The menu with the skins panel open and the rewarded ad over it.
struct UnderAnAd {
    MenuRun run;
    WindowInput input;
    /// `beforeAd`: events handed over while the panel is up, before the ad comes.
    explicit UnderAnAd(const std::vector<SDL_Event>& beforeAd = {}) {
        startSdl();
        frame(run, input);
        run.store().setInt("Coins", 50000);
        run.store().setInt("SelectedSkin", 5);
        run.h.stepSeconds(1.5); // the rewarded ad has loaded
        run.press("PlayerSkins");
        run.h.stepSeconds(0.3);
        frame(run, input, beforeAd);
        frame(run, input, clickOn(run, "RewardedAd")); // the mouse opens it, wherever the keys' focus is
        frame(run, input);
        EXPECT_TRUE(run.h.device().ads().overlayShown());
    }
    bool adUp() { return run.h.device().ads().overlayShown(); }
};
} // namespace

TEST(FullScreenAdInTheWindow, NoClickKeyOrPadPressReachesAControlUnderIt) {
    using Events = std::vector<SDL_Event>;
    struct Case {
        const char* what;
        Events beforeAd;            ///< the keyboard's focus put on a tile before the ad came
        Events (*events)(MenuRun&); ///< what the player does while the ad is up
        bool adCloses;              ///< by its own close button: Escape is back, as on a phone
    };
    const Case cases[] = {
        {"a click on a tile's buy", {}, [](MenuRun& r) { return clickOn(r, "SkinTile3/Buy"); }, false},
        {"a click on SETTINGS", {}, [](MenuRun& r) { return clickOn(r, "Settings"); }, false},
        // The keys' focus stays on the tile when the mouse opened the ad: it is not the ad's.
        {"Enter on the tile focused before",
         {key(SDLK_TAB)},
         [](MenuRun&) { return Events{key(SDLK_RETURN)}; },
         false},
        {"the pad's A on the tile focused before",
         {key(SDLK_TAB)},
         [](MenuRun&) { return Events{pad(SDL_CONTROLLER_BUTTON_A)}; },
         false},
        {"Escape", {}, [](MenuRun&) { return Events{key(SDLK_ESCAPE)}; }, true},
        {"Tab and Enter, which find the ad's close",
         {},
         [](MenuRun&) {
             return Events{key(SDLK_TAB), key(SDLK_RETURN)};
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnderAnAd ad(c.beforeAd);
        const int coins = ad.run.store().getInt("Coins");
        frame(ad.run, ad.input, c.events(ad.run));
        frame(ad.run, ad.input);
        EXPECT_EQ(ad.run.store().getInt("Coins"), coins) << "nothing bought";
        EXPECT_EQ(ad.run.store().getInt("SelectedSkin"), 5) << "nothing chosen";
        EXPECT_FALSE(ad.run.active("VolumePanel"));
        EXPECT_TRUE(ad.run.active("SkinsPanel"));
        EXPECT_EQ(ad.adUp(), !c.adCloses);
    }
}

TEST(FullScreenAdInTheWindow, AClickOnItsCloseButtonEndsIt) {
    UnderAnAd ad;
    frame(ad.run, ad.input, clickOn(ad.run, "AdClose"));
    frame(ad.run, ad.input);
    EXPECT_FALSE(ad.adUp());
    frame(ad.run, ad.input, clickOn(ad.run, "Settings"));
    frame(ad.run, ad.input);
    frame(ad.run, ad.input);
    EXPECT_FALSE(ad.run.active("SkinsPanel")) << "once it is gone the menu answers again";
}
