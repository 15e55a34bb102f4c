// What a player sees of the menus' buttons: on every open panel each button lies inside its
// panel, no two buttons of a panel overlap, and nothing else is drawn over a button's middle.
// Rectangles and drawing order come from the same widget list the renderer and the window's
// mouse use.
#include "app/window/widget_tree.h"
#include "player/player.h"
#include "tests/menus/menus_fixture.h"

#include <string>
#include <vector>

using namespace zv;
using namespace zv::app;
using zv::testing::MenuRun;

namespace {

bool inside(const Rect& inner, const Rect& outer) {
    const float slack = 0.5f;
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool contains(const Rect& r, Vec2 p) {
    return p.x > r.x && p.x < r.x + r.width && p.y > r.y && p.y < r.y + r.height;
}

bool isWithin(const GameObject& o, const GameObject& ancestor) {
    for (const GameObject* p = &o; p; p = p->transform().parent())
        if (p == &ancestor) return true;
    return false;
}

/// Whether a widget leaves anything on the picture (an empty label or a clear panel does not).
bool drawsSomething(const Widget& w) {
    if (auto* text = dynamic_cast<const Text*>(&w)) return !text->text.empty();
    if (auto* panel = dynamic_cast<const Panel*>(&w)) return panel->color.a > 0;
    return true;
}

/// Every fault of the buttons under the active object called `panelName`, one line each.
std::vector<std::string> buttonFaults(World& world, std::string_view panelName) {
    std::vector<std::string> faults;
    GameObject* panelObject = world.find(panelName);
    if (!panelObject) return {"no open panel " + std::string(panelName)};
    std::vector<PlacedWidget> placed;
    collectWidgets(world, placed);
    const Rect panelRect = panelObject->get<Widget>()->canvasRect();

    std::vector<const PlacedWidget*> buttons;
    for (const PlacedWidget& w : placed)
        if (dynamic_cast<Button*>(w.widget) && isWithin(w.widget->object(), *panelObject))
            buttons.push_back(&w);
    if (buttons.empty()) faults.push_back("no buttons on " + std::string(panelName));

    for (size_t i = 0; i < buttons.size(); ++i) {
        const GameObject& button = buttons[i]->widget->object();
        const Rect& r = buttons[i]->rect;
        if (!inside(r, panelRect))
            faults.push_back(button.name() + " sticks out of " + std::string(panelName));
        for (size_t j = i + 1; j < buttons.size(); ++j)
            if (overlap(r, buttons[j]->rect) && !isWithin(buttons[j]->widget->object(), button))
                faults.push_back(button.name() + " overlaps " + buttons[j]->widget->object().name());
        // The last widget drawn over the middle must belong to the button.
        Vec2 middle{r.x + r.width / 2, r.y + r.height / 2};
        const PlacedWidget* top = nullptr;
        for (const PlacedWidget& w : placed)
            if (contains(w.rect, middle) && drawsSomething(*w.widget)) top = &w;
        if (top && !isWithin(top->widget->object(), button))
            faults.push_back(button.name() + " is covered by " + top->widget->object().name());
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

} // namespace

TEST(MenuLayout, EveryPanelOfTheMainMenuShowsItsButtonsWholeAndUncovered) {
    struct Case {
        const char* opener; ///< the button that opens the panel (none for the menu itself)
        const char* then;   ///< a button on that panel that opens the one to check (or none)
        const char* panel;
    };
    for (auto [opener, then, panelName] : {Case{"", "", "Main Menu"},
                                           {"PlayerSkins", "", "SkinsPanel"},
                                           {"Maps", "", "MapsPanel"},
                                           {"Settings", "", "VolumePanel"},
                                           {"Settings", "MoreSettings", "PlayerSettingsPanel"},
                                           {"Shop", "", "ShopPanel"},
                                           {"ExitGame", "", "QuitPanel"}}) {
        MenuRun run;
        run.h.stepSeconds(1); // the banner and the ads' coin label are in place
        if (*opener) run.press(opener);
        run.h.stepSeconds(1);
        if (*then) run.press(then);
        run.h.step();
        std::vector<std::string> faults = buttonFaults(run.world(), panelName);
        EXPECT_TRUE(faults.empty()) << panelName << ":\n" << joined(faults);
    }
}

TEST(MenuLayout, TheShopSceneShowsItsButtonsWholeAndUncovered) {
    MenuRun run("Shop");
    run.h.stepSeconds(1);
    std::vector<std::string> faults = buttonFaults(run.world(), "Content");
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(MenuLayout, TheLevelsPauseAndEndOfRunPanelsShowTheirButtonsWholeAndUncovered) {
    {
        MenuRun run("Level");
        run.h.stepSeconds(1);
        std::vector<std::string> faults = buttonFaults(run.world(), "Canvas");
        run.press("Paused");
        run.h.step(2);
        std::vector<std::string> paused = buttonFaults(run.world(), "PausePanel");
        faults.insert(faults.end(), paused.begin(), paused.end());
        EXPECT_TRUE(faults.empty()) << joined(faults);
    }
    // The run ends with the game-over panel, and some seeds ask for a rating over it later.
    bool sawPanel[2] = {false, false};
    for (int seed = 1; seed <= 12 && !(sawPanel[0] && sawPanel[1]); ++seed) {
        HarnessOptions options;
        options.seed = uint64_t(seed);
        MenuRun run("Level", {}, options);
        run.h.stepSeconds(1);
        Player::Instance->liveScoreValue = 0;
        for (int i = 0; i < 2; ++i) {
            run.h.stepSeconds(i == 0 ? 1.0 : 1.5);
            const char* name = i == 0 ? "GameOverPanel" : "RateBox";
            if (!run.shown(name)) continue;
            sawPanel[i] = true;
            std::vector<std::string> faults = buttonFaults(run.world(), name);
            EXPECT_TRUE(faults.empty()) << name << " (seed " << seed << "):\n" << joined(faults);
        }
    }
    EXPECT_TRUE(sawPanel[0] && sawPanel[1])
        << "a run end that shows the game-over panel and one that then asks for a rating";
}
