// The name window among the menu's full-screen pages, against the game's own service: a page
// opened while the window is up covers it (nothing of it drawn, no press or key reaches it) and
// gives it back when it closes; a name asked for from the account window comes over the board.
#include "app/headless/backend_connection.h"
#include "app/window/widget_input.h"
#include "platform/log.h"
#include "scenes/game_settings.h"
#include "tests/app/window/window_events.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace zv;
using namespace zv::app;
using zv::testing::frame;
using zv::testing::key;
using zv::testing::MenuRun;
using zv::testing::startSdl;

namespace {

/// The menu of a fresh install on the game's own service, seen through the window's input and
/// drawn by the off-screen renderer.
struct ServedMenu {
    BackendConnection service;
    MenuRun run{"Main Menu", [this](Harness& h) {
                    std::string error;
                    ASSERT_TRUE(service.open("", scenes::GameSettings{}, h.dataDir(), error)) << error;
                    service.attach(h.device());
                }};
    WindowInput input;
    std::shared_ptr<OffscreenRenderer> renderer = makeOffscreen(360, 640);

    ServedMenu() { run.world().setRenderer(renderer); }

    /// Frames until `done` holds, letting the service's answers in between; false if it never does.
    template <class Done> bool until(Done done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            run.h.device().waitForAnswers();
            frame(run, input);
        }
        return done();
    }
    void pressInTurn(const std::vector<std::string_view>& buttons) {
        for (std::string_view button : buttons) {
            run.press(button);
            run.h.stepSeconds(0.2);
        }
    }
    /// How many times the device login has been answered so far.
    int logins() {
        int n = 0;
        for (const Log::Line& line : run.h.log().lines()) n += line.text == "Login Successfull";
        return n;
    }
    GameObject& nameWindow() { return *run.world().findIncludingInactive("NameWindow"); }
    /// Whether a click in the middle of the name window's OK reaches that button.
    bool okTakesAClick() {
        frame(run, input);
        const Widget& ok = *run.world().findIncludingInactive("SubmitNameButton")->get<Widget>();
        const Rect r = input.widgets().pixelRect(ok);
        return input.widgets().controlAt({r.x + r.width / 2, r.y + r.height / 2}) == &ok;
    }
    /// How many pixels of the picture the name window accounts for.
    int drawnByNameWindow() {
        renderer->render(run.world());
        const RgbImage with = zv::testing::frameOf(*renderer);
        nameWindow().setActive(false);
        renderer->render(run.world());
        const RgbImage without = zv::testing::frameOf(*renderer);
        nameWindow().setActive(true);
        return zv::testing::changedPixels(with, without, nameWindow().get<Widget>()->canvasRect());
    }
    /// Whether a round of Tab presses ever puts the focus in the name window.
    bool tabReachesNameWindow() {
        for (int i = 0; i < 24; ++i) {
            frame(run, input, {key(SDLK_TAB)});
            for (const auto& c : run.world().findIncludingInactive("NameInput")->components())
                if (c->id() == input.widgets().focus()) return true;
            for (const char* button : {"SubmitNameButton", "NameLaterButton"})
                for (const auto& c : run.world().findIncludingInactive(button)->components())
                    if (c->id() == input.widgets().focus()) return true;
        }
        return false;
    }
};

} // namespace

TEST(NameWindow, APageOpenedOverItCoversItUntilItClosesAndTheWindowWaitsUnderIt) {
    startSdl();
    ServedMenu menu;
    ASSERT_TRUE(menu.until([&] { return menu.nameWindow().activeSelf(); })) << "a new device is asked for a name";
    ASSERT_TRUE(menu.okTakesAClick());
    ASSERT_GT(menu.drawnByNameWindow(), 1000);

    struct Page {
        const char* name;
        std::vector<std::string_view> open; ///< buttons pressed in turn, a fifth of a second apart
        int escapes;                        ///< Escape presses that lead off the page
    };
    for (const Page& page : {Page{"ShopPanel", {"Shop"}, 1},
                             Page{"PlayerSettingsPanel", {"Settings", "MoreSettings"}, 1},
                             Page{"KeyBindingsPanel", {"Settings", "MoreSettings", "KeyBindings"}, 2}}) {
        SCOPED_TRACE(page.name);
        menu.pressInTurn(page.open);
        ASSERT_TRUE(menu.run.active(page.name));
        EXPECT_EQ(menu.drawnByNameWindow(), 0) << "nothing of the name window shows over the page";
        EXPECT_FALSE(menu.okTakesAClick()) << "the click goes to the page";
        EXPECT_FALSE(menu.tabReachesNameWindow());
        EXPECT_TRUE(menu.nameWindow().activeSelf()) << "the window waits under the page";
        // Escape goes back through the pages, not to the name window's LATER under them.
        for (int i = 0; i < page.escapes; ++i) {
            frame(menu.run, menu.input, {key(SDLK_ESCAPE)});
            menu.run.h.stepSeconds(0.2);
        }
        EXPECT_FALSE(menu.run.active("PlayerSettingsPanel"));
        EXPECT_FALSE(menu.run.active("ShopPanel"));
        if (menu.run.active("VolumePanel")) menu.pressInTurn({"Settings"}); // the side panel MORE SETTINGS is on
        ASSERT_TRUE(menu.run.active("PlayGame")) << "back on the menu";
        EXPECT_TRUE(menu.nameWindow().activeSelf());
        EXPECT_TRUE(menu.okTakesAClick()) << "the page closed: the name window is back";
        EXPECT_GT(menu.drawnByNameWindow(), 1000);
    }

    // The board covers it too; asking for a name from the account window brings it over the board.
    menu.run.press("LeaderboardButton");
    ASSERT_TRUE(menu.until([&] { return menu.run.active("LeaderboardWindow"); }));
    EXPECT_EQ(menu.drawnByNameWindow(), 0);
    EXPECT_FALSE(menu.okTakesAClick());
    menu.run.press("AccountButton");
    menu.run.press("Login"); // PLAY AS THIS DEVICE
    const int logins = menu.logins();
    ASSERT_TRUE(menu.until([&] { return menu.logins() > logins; }));
    frame(menu.run, menu.input);
    EXPECT_TRUE(menu.okTakesAClick()) << "the name asked for comes over the board and the account window";
    EXPECT_GT(menu.drawnByNameWindow(), 1000);

    // The board's back arrow closes both, as ever.
    menu.run.press("LeaderboardBackArrowButton");
    frame(menu.run, menu.input);
    EXPECT_FALSE(menu.run.active("LeaderboardWindow"));
    EXPECT_FALSE(menu.nameWindow().activeSelf());
}
