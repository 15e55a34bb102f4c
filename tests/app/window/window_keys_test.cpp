// The menus without a mouse: made-up key and pad events go through the window's input as its
// main loop hands them over. Escape and the pad's B close what is open; Tab and the d-pad keep
// the focus inside an open panel; Enter and A press the focused button.
#include "app/window/window_input.h"
#include "tests/menus/menus_fixture.h"
#include "tests/app/window/window_events.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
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
    // The first button in reading order inside the panel is the first tile, the free plane that
    // is owned from the start; the next tile has its price below it.
    run.store().setInt("SelectedSkin", 5);
    frame(run, input, {key(SDLK_TAB)});
    frame(run, input, {key(SDLK_RETURN)});
    EXPECT_EQ(run.store().getInt("SelectedSkin"), 0) << "pressing the owned tile flies it";
    frame(run, input, {pad(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)});
    frame(run, input, {pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN)});
    frame(run, input, {pad(SDL_CONTROLLER_BUTTON_A)});
    EXPECT_TRUE(run.logged("Not enough coins!")) << "the second plane's price was pressed";
    EXPECT_EQ(run.store().getInt("Coins"), 10);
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

    // Enter now works the settings button instead of where the focus starts (PLAY). The
    // close-all button that Escape pressed leaves the panel's flag set, so the first press takes
    // the closing path and the second opens the panel.
    frame(run, input, {key(SDLK_RETURN)});
    frame(run, input, {key(SDLK_RETURN)});
    run.h.stepSeconds(0.2);
    EXPECT_TRUE(run.active("VolumePanel"));
    EXPECT_FALSE(run.h.device().quitRequested());
}

namespace {
SDL_Event typed(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}

std::string fieldText(MenuRun& run, const char* field) {
    return run.world().findIncludingInactive(field)->get<InputField>()->text;
}

std::string focusedName(MenuRun& run, WindowInput& input) {
    const Id focus = input.widgets().focus();
    for (GameObject* o : run.world().sceneObjects())
        for (const auto& c : o->components())
            if (c->id() == focus) return o->name();
    return "<nothing>";
}
} // namespace

TEST(MenuKeys, TheFocusStartsOnPlayAndQuittingAsksFirstWithNoInFocus) {
    startSdl();
    MenuRun run;
    WindowInput input;
    frame(run, input, {});
    frame(run, input, {key(SDLK_TAB)});
    EXPECT_EQ(focusedName(run, input), "PlayGame") << "not the quit button in the corner";

    run.press("ExitGame");
    frame(run, input, {});
    ASSERT_TRUE(run.active("QuitPanel"));
    EXPECT_EQ(run.text("QuitPanel"), "Quit Zelvora?");
    EXPECT_FALSE(run.h.device().quitRequested());
    frame(run, input, {key(SDLK_TAB)});
    EXPECT_EQ(focusedName(run, input), "CancelQuit");
    frame(run, input, {key(SDLK_RETURN)});
    EXPECT_FALSE(run.active("QuitPanel")) << "NO closes the question";
    EXPECT_FALSE(run.h.device().quitRequested());

    run.press("ExitGame");
    frame(run, input, {});
    frame(run, input, {key(SDLK_ESCAPE)});
    EXPECT_FALSE(run.active("QuitPanel")) << "Escape answers NO";

    run.press("ExitGame");
    frame(run, input, {});
    frame(run, input, {key(SDLK_TAB)});
    frame(run, input, {key(SDLK_LEFT)}); // over to YES
    EXPECT_EQ(focusedName(run, input), "QuitGame");
    frame(run, input, {key(SDLK_RETURN)});
    EXPECT_TRUE(run.h.device().quitRequested());
}

TEST(MenuKeys, TabIntoATextFieldTypesThereAndEnterPressesTheWindowsOk) {
    startSdl();
    MenuRun run;
    WindowInput input;
    frame(run, input, {});
    run.world().findIncludingInactive("NameWindow")->setActive(true);
    frame(run, input, {});
    frame(run, input, {key(SDLK_TAB)});
    EXPECT_EQ(focusedName(run, input), "NameInput");
    frame(run, input, {key(SDLK_RETURN)});
    EXPECT_EQ(run.text("NameMessage"), "Type a name first") << "Enter pressed OK on an empty name";
    frame(run, input, {typed("A")});
    EXPECT_EQ(fieldText(run, "NameInput"), "A") << "the window stayed up: the typing stays in the field";
    frame(run, input, {key(SDLK_TAB), key(SDLK_TAB), key(SDLK_TAB)}); // LATER, OK and back into the field
    frame(run, input, {typed("ce")});
    EXPECT_EQ(fieldText(run, "NameInput"), "Ace") << "what is typed after a Tab lands in the field";

    // The account window: Tab from field to field, Enter logs in.
    run.world().findIncludingInactive("NameWindow")->setActive(false);
    run.world().findIncludingInactive("AccountWindow")->setActive(true);
    frame(run, input, {}); // the keys are in use: the window that came up takes the focus itself
    ASSERT_EQ(focusedName(run, input), "EmailInput");
    frame(run, input, {typed("ace@zelvora.example"), key(SDLK_TAB), typed("runway42")});
    EXPECT_EQ(fieldText(run, "EmailInput"), "ace@zelvora.example");
    EXPECT_EQ(fieldText(run, "PasswordInput"), "runway42");
    frame(run, input, {key(SDLK_RETURN)});
    run.h.device().waitForAnswers();
    run.h.step(2);
    EXPECT_EQ(run.text("MessageText"), "No connection: try again later") << "LOG IN was pressed (offline)";
}
