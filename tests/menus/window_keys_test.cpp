// The menus without a mouse: made-up key and pad events go through the window's input as its
// main loop hands them over. Escape and the pad's B close what is open; Tab and the d-pad keep
// the focus inside an open panel; Enter and A press the focused button.
#include "app/window/window_input.h"
#include "tests/menus/menus_fixture.h"
#include "tests/menus/window_events.h"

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
/// Whether the focused widget lies under the object called `panel`.
bool focusInside(MenuRun& run, WindowInput& input, const char* panel) {
    const Id focus = input.widgets().focus();
    for (GameObject* o : run.world().sceneObjects())
        for (const auto& c : o->components())
            if (c->id() == focus)
                for (GameObject* p = o; p; p = p->transform().parent())
                    if (p->name() == panel) return true;
    return false;
}
} // namespace

TEST(MenuKeys, EscapeClosesASidePanelAndTheShopAndTheFocusStaysInsideAnOpenPanel) {
    startSdl();
    MenuRun run;
    WindowInput input;
    frame(run, input, {});
    frame(run, input, {key(SDLK_ESCAPE)});
    EXPECT_EQ(run.world().sceneName(), "Main Menu") << "with nothing open Escape does nothing";
    EXPECT_FALSE(run.h.device().quitRequested());

    run.press("PlayerSkins");
    run.h.stepSeconds(0.2);
    frame(run, input, {key(SDLK_TAB)});
    EXPECT_TRUE(focusInside(run, input, "SkinsPanel"));
    for (int i = 0; i < 14; ++i) frame(run, input, {key(SDLK_TAB)});
    EXPECT_TRUE(focusInside(run, input, "SkinsPanel")) << "Tab goes round the panel's own buttons";
    frame(run, input, {key(SDLK_ESCAPE)});
    EXPECT_FALSE(run.active("SkinsPanel"));
    EXPECT_TRUE(run.active("PlayGame"));

    run.press("Shop");
    frame(run, input, {pad(SDL_CONTROLLER_BUTTON_B)});
    EXPECT_FALSE(run.active("ShopPanel")) << "the pad's B is the way back";
}

TEST(MenuKeys, EnterAndThePadsAPressTheFocusedButton) {
    startSdl();
    MenuRun run;
    WindowInput input;
    frame(run, input, {});
    run.press("PlayerSkins");
    run.h.stepSeconds(0.2);
    // The first button in reading order inside the panel is the first tile; below it its price.
    frame(run, input, {key(SDLK_TAB)});
    frame(run, input, {pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN)});
    frame(run, input, {key(SDLK_RETURN)});
    EXPECT_EQ(run.store().getInt("Skin_0"), 1) << "the free first plane is bought";
    run.store().setInt("SelectedSkin", 5);
    frame(run, input, {pad(SDL_CONTROLLER_BUTTON_DPAD_UP)}); // the price is gone: back to the tile
    frame(run, input, {pad(SDL_CONTROLLER_BUTTON_A)});
    EXPECT_EQ(run.store().getInt("SelectedSkin"), 0) << "pressing the owned tile flies it";
}

TEST(MenuKeys, ClosingAPanelGivesTheFocusBackToTheButtonThatOpenedIt) {
    startSdl();
    MenuRun run;
    WindowInput input;
    frame(run, input, {});
    const Id settings = run.h.find("Settings")->get<Button>()->id();
    for (int i = 0; i < 20 && input.widgets().focus() != settings; ++i) frame(run, input, {key(SDLK_TAB)});
    ASSERT_EQ(input.widgets().focus(), settings) << "Tab reaches the settings button";

    frame(run, input, {key(SDLK_RETURN)});
    run.h.stepSeconds(0.2);
    for (int i = 0; i < 12; ++i) frame(run, input, {key(SDLK_TAB)});
    EXPECT_TRUE(focusInside(run, input, "VolumePanel"));
    frame(run, input, {key(SDLK_ESCAPE)});
    frame(run, input, {});
    ASSERT_FALSE(run.active("VolumePanel"));
    EXPECT_EQ(input.widgets().focus(), settings);

    // Enter now works the settings button instead of whatever comes first (the quit button). The
    // close-all button that Escape pressed leaves the panel's flag set, so the first press takes
    // the closing path and the second opens the panel.
    frame(run, input, {key(SDLK_RETURN)});
    frame(run, input, {key(SDLK_RETURN)});
    run.h.stepSeconds(0.2);
    EXPECT_TRUE(run.active("VolumePanel"));
    EXPECT_FALSE(run.h.device().quitRequested());
}
