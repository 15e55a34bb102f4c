// Finger-sized controls: on every panel of every scene, each control takes a press anywhere in a
// square of 44 x 44 canvas units about its middle (44 CSS pixels on a 360 x 640 phone), whatever
// its drawing's size, as the window's and the page's input find it.
#include "app/window/widget_tree.h"
#include "app/window/window_input.h"
#include "player/player.h"
#include "tests/menus/menus_fixture.h"
#include "tests/app/window/window_events.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <string>
#include <vector>

using namespace zv;
using namespace zv::app;
using zv::testing::MenuRun;
using zv::testing::frame;
using zv::testing::startSdl;

namespace {

constexpr float kFinger = WidgetInput::minTouchSize;

bool isWithin(const GameObject& o, const GameObject& ancestor) {
    for (const GameObject* p = &o; p; p = p->transform().parent())
        if (p == &ancestor) return true;
    return false;
}

/// Whether a player can press or drag `w` now (a gauge without a handle is no control).
bool isControl(const Widget& w) {
    if (!w.interactive() || !w.object().activeInHierarchy()) return false;
    if (auto* s = dynamic_cast<const Slider*>(&w)) return s->showHandle;
    return true;
}

std::string nameOf(const Widget* w) { return w ? w->object().name() : std::string("nothing"); }

/// The first point of the finger square with its lower left corner at `corner` that a press
/// would give to something other than `control`, or none.
std::optional<std::pair<Vec2, const Widget*>> strayPoint(WindowInput& input, const ScreenLayout& layout,
                                                         const Widget& control, Vec2 corner) {
    constexpr int steps = 8;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            const Vec2 at{corner.x + 0.5f + (kFinger - 1) * float(i) / steps,
                          corner.y + 0.5f + (kFinger - 1) * float(j) / steps};
            const Widget* taken = input.widgets().controlAt(layout.canvasToPixel(at));
            if (taken != &control) return std::pair{at, taken};
        }
    return std::nullopt;
}

/// Every control under the active object `panelName` without a finger square of its own about
/// its middle (a square that holds the middle of its drawing, on the screen, every point of which
/// presses it), one line each; `checked` counts the controls measured.
std::vector<std::string> touchFaults(MenuRun& run, WindowInput& input, std::string_view panelName,
                                     int& checked) {
    const ScreenLayout layout = ScreenLayout::fit(360, 640);
    input.beginFrame(run.world(), layout);
    std::vector<std::string> faults;
    GameObject* panel = run.world().find(panelName);
    if (!panel) return {"no open panel " + std::string(panelName)};
    std::vector<PlacedWidget> placed;
    collectWidgets(run.world(), placed);
    for (const PlacedWidget& p : placed) {
        if (p.followsObject || !isControl(*p.widget) || !isWithin(p.widget->object(), *panel)) continue;
        ++checked;
        const Vec2 middle{p.rect.x + p.rect.width / 2, p.rect.y + p.rect.height / 2};
        const auto onScreen = [](Vec2 c) {
            return Vec2{std::clamp(c.x, 0.0f, canvasSize.x - kFinger), std::clamp(c.y, 0.0f, canvasSize.y - kFinger)};
        };
        const Vec2 centred = onScreen(middle - Vec2{kFinger / 2, kFinger / 2});
        const auto stray = strayPoint(input, layout, *p.widget, centred);
        if (!stray) continue;
        // Not centred, then: any square that still holds the middle will do (a tile whose price
        // tag takes its lower part).
        bool found = false;
        for (float dy = -kFinger / 2 + 1; dy <= kFinger / 2 - 1 && !found; dy += 2)
            for (float dx = -kFinger / 2 + 1; dx <= kFinger / 2 - 1 && !found; dx += 2)
                found = !strayPoint(input, layout, *p.widget, onScreen(middle - Vec2{kFinger / 2 + dx, kFinger / 2 + dy}));
        if (found) continue;
        char where[64];
        std::snprintf(where, sizeof where, " (%.0f, %.0f)", stray->first.x, stray->first.y);
        faults.push_back(p.widget->object().name() + ": a press at" + where + " goes to " + nameOf(stray->second));
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += "  " + line + "\n";
    return all;
}

/// Opens a panel by pressing `steps` in turn (each a button, given time to slide in), then
/// measures the controls on the object `panelName`.
void expectFingerSized(MenuRun& run, std::initializer_list<const char*> steps, std::string_view panelName,
                       int atLeast = 1) {
    WindowInput input;
    run.h.stepSeconds(1); // the banner and the ads' coin label are in place
    for (const char* step : steps) {
        run.press(step);
        run.h.stepSeconds(0.6);
    }
    int checked = 0;
    const std::vector<std::string> faults = touchFaults(run, input, panelName, checked);
    EXPECT_TRUE(faults.empty()) << panelName << ":\n" << joined(faults);
    EXPECT_GE(checked, atLeast) << "controls measured on " << panelName;
}

} // namespace

TEST(TouchAreas, EveryControlOfTheMainMenuAndItsPanelsTakesAFingerAnywhereIn44By44) {
    startSdl();
    struct Case {
        std::initializer_list<const char*> steps;
        const char* panel;
    };
    for (const Case& c : {Case{{}, "Main Menu"},
                          Case{{"PlayerSkins"}, "SkinsPanel"},
                          Case{{"Maps"}, "MapsPanel"},
                          Case{{"Settings"}, "VolumePanel"},
                          Case{{"Settings", "MoreSettings"}, "PlayerSettingsPanel"},
                          Case{{"Settings", "MoreSettings", "KeyBindings"}, "KeyBindingsPanel"},
                          Case{{"Shop"}, "ShopPanel"},
                          Case{{"ExitGame"}, "QuitPanel"}}) {
        MenuRun run;
        expectFingerSized(run, c.steps, c.panel);
    }
}

TEST(TouchAreas, TheOnlineWindowsAndTheShopTakeAFingerAnywhereIn44By44) {
    startSdl();
    for (const char* window : {"NameWindow", "AccountWindow", "LeaderboardWindow"}) {
        MenuRun run;
        run.h.stepSeconds(1);
        run.world().findIncludingInactive(window)->setActive(true);
        expectFingerSized(run, {}, window);
    }
    MenuRun shop("Shop");
    expectFingerSized(shop, {}, "Content");
}

TEST(TouchAreas, TheLevelAndItsPanelsTakeAFingerAnywhereIn44By44) {
    startSdl();
    {
        MenuRun run("Level");
        expectFingerSized(run, {}, "Canvas");
        expectFingerSized(run, {"Paused"}, "PausePanel");
    }
    HarnessOptions options;
    options.seed = 1;
    MenuRun run("Level", {}, options);
    run.h.stepSeconds(1);
    Player::Instance->liveScoreValue = 0;
    run.h.stepSeconds(1);
    ASSERT_TRUE(run.shown("GameOverPanel"));
    expectFingerSized(run, {}, "GameOverPanel");
}
