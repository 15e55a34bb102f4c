// What a player sees of the menus' buttons: on every open panel each button lies inside its
// panel, no two buttons of a panel overlap, nothing else is drawn over a button's middle, and
// every caption fits on one line with room to spare at both ends. In the level no panel lies over
// a line of the HUD (the score bar, the lives and hearts, the health bar). Rectangles and drawing
// order come from the same widget list the renderer and the window's mouse use; captions are
// measured with the renderer's own font at the phone screen's scale.
#include "app/window/text_cache.h"
#include "app/window/widget_tree.h"
#include "level/game_manager.h"
#include "online/backend_manager.h"
#include "services/backend_requests.h"
#include "player/player.h"
#include "tests/app/window/window_fixture.h"
#include "tests/menus/menus_fixture.h"

#include <memory>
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

/// The phone draws the 360 x 640 canvas on 1125 x 2000 pixels.
constexpr float phoneScale = 2000.0f / 640;
/// The room a caption leaves its control at each end, in canvas units.
constexpr float captionMargin = 4;

/// The renderer's fonts, for measuring (nothing is drawn with it).
TextCache& fonts() {
    static TextCache cache(nullptr);
    return cache;
}

/// Whether `w` lies under a button (it is that button's caption).
bool isCaption(const Widget& w) {
    for (const GameObject* o = w.object().transform().parent(); o; o = o->transform().parent())
        if (o->get<Button>()) return true;
    return false;
}

/// The fault of a caption that does not fit on one line inside its control with room at both
/// ends, or "".
std::string captionFault(const Text& t, const Rect& r) {
    if (t.text.empty()) return "";
    const int px = std::max(1, int(std::lround(t.fontSize * phoneScale)));
    const float width = float(fonts().measure(t.text, px, t.bold).x) / phoneScale;
    const std::string name = t.object().transform().parent()->name() + "/" + t.object().name();
    if (width > r.width)
        return name + " \"" + t.text + "\" is " + std::to_string(int(width)) + " wide in " +
               std::to_string(int(r.width)) + ": it wraps or shrinks";
    if (width > r.width - 2 * captionMargin)
        return name + " \"" + t.text + "\" touches its control's edges (" + std::to_string(int(width)) +
               " in " + std::to_string(int(r.width)) + ")";
    return "";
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
    for (const PlacedWidget& w : placed)
        if (auto* t = dynamic_cast<const Text*>(w.widget);
            t && isCaption(*t) && isWithin(t->object(), *panelObject))
            if (std::string fault = captionFault(*t, w.rect); !fault.empty()) faults.push_back(fault);
    return faults;
}

/// Where a label's letters go: its measured width (at most its box's, which a wider label shrinks
/// or wraps to) placed as it is aligned, and the middle of its line height, centred in its box.
Rect inked(const Text& t, const Rect& box) {
    const int px = std::max(1, int(std::lround(t.fontSize * phoneScale)));
    const SDL_Point size = fonts().measure(t.text, px, t.bold);
    const float width = std::min(box.width, float(size.x) / phoneScale);
    const float height = std::min(box.height, 0.7f * float(size.y) / phoneScale);
    const float x = t.align == TextAlign::Left    ? box.x
                    : t.align == TextAlign::Right ? box.x + box.width - width
                                                  : box.x + (box.width - width) / 2;
    return {x, box.y + (box.height - height) / 2, width, height};
}

/// The room two labels leave between their letters, in canvas units.
constexpr float textGap = 2;
/// The room a label leaves a button beside it (not its own): pushed closer it reads as the
/// button's.
constexpr float buttonGap = 8;

/// Every two labels under the active object called `panelName` (captions too) whose letters run
/// into each other or come closer than `textGap`, and every label but a caption closer than
/// `textGap` above or below a button or `buttonGap` beside it, one line each.
std::vector<std::string> touchingTexts(World& world, std::string_view panelName) {
    GameObject* panelObject = world.find(panelName);
    if (!panelObject) return {"no open panel " + std::string(panelName)};
    std::vector<PlacedWidget> placed;
    collectWidgets(world, placed);
    std::vector<std::pair<const Text*, Rect>> texts;
    for (const PlacedWidget& w : placed)
        if (auto* t = dynamic_cast<const Text*>(w.widget); t && !t->text.empty() && isWithin(t->object(), *panelObject))
            texts.emplace_back(t, inked(*t, w.rect));
    std::vector<std::string> faults;
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const Rect& a = texts[i].second;
            const Rect near{a.x - textGap, a.y - textGap, a.width + 2 * textGap, a.height + 2 * textGap};
            if (!overlap(near, texts[j].second)) continue;
            auto name = [](const Text& t) {
                const GameObject* parent = t.object().transform().parent();
                return (parent ? parent->name() + "/" : std::string()) + t.object().name() + " \"" + t.text + "\"";
            };
            faults.push_back(name(*texts[i].first) + " touches " + name(*texts[j].first));
        }
    for (const PlacedWidget& w : placed) {
        auto* button = dynamic_cast<const Button*>(w.widget);
        if (!button || !isWithin(button->object(), *panelObject)) continue;
        for (const auto& [text, letters] : texts) {
            const Rect near{letters.x - buttonGap, letters.y - textGap, letters.width + 2 * buttonGap,
                            letters.height + 2 * textGap};
            if (!isCaption(*text) && overlap(near, w.rect)) // a caption keeps to its own button
                faults.push_back(text->object().name() + " \"" + text->text + "\" touches the button " +
                                 button->object().name());
        }
    }
    return faults;
}

/// The HUD's lines in the level: the score bar, the lives with the hearts, the health bar.
std::vector<std::pair<std::string, Rect>> hudLines(World& world) {
    std::vector<std::pair<std::string, Rect>> lines;
    auto bounds = [&](const char* line, std::initializer_list<const char*> names) {
        Rect all{};
        bool any = false;
        for (const char* name : names) {
            GameObject* o = world.findIncludingInactive(name);
            if (!o) continue;
            const Rect r = o->get<Widget>()->canvasRect();
            if (!any) {
                all = r;
                any = true;
                continue;
            }
            const float right = std::max(all.x + all.width, r.x + r.width),
                        top = std::max(all.y + all.height, r.y + r.height);
            all.x = std::min(all.x, r.x);
            all.y = std::min(all.y, r.y);
            all.width = right - all.x;
            all.height = top - all.y;
        }
        EXPECT_TRUE(any) << line;
        lines.emplace_back(line, all);
    };
    bounds("the score bar", {"TopBar"});
    bounds("the lives and hearts", {"LiveScore", "Heart", "Heart1", "Heart2"});
    bounds("the health bar", {"PlayerHealth", "HealthEmptyMark"});
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

} // namespace

TEST(MenuLayout, EveryPanelOfTheMainMenuShowsItsButtonsWholeAndUncovered) {
    struct Case {
        std::vector<const char*> presses; ///< the buttons that open the panel, a second apart
        const char* panel;
    };
    const Case cases[] = {{{}, "Main Menu"},
                          {{"PlayerSkins"}, "SkinsPanel"},
                          {{"Maps"}, "MapsPanel"},
                          {{"Settings"}, "VolumePanel"},
                          {{"Settings", "MoreSettings"}, "PlayerSettingsPanel"},
                          {{"Settings", "MoreSettings", "KeyBindings"}, "KeyBindingsPanel"},
                          // waiting for a key and for a pad button: the buttons say so
                          {{"Settings", "MoreSettings", "KeyBindings", "BindKeyLeft"}, "KeyBindingsPanel"},
                          {{"Settings", "MoreSettings", "KeyBindings", "BindPadLeft"}, "KeyBindingsPanel"},
                          {{"Shop"}, "ShopPanel"},
                          {{"ExitGame"}, "QuitPanel"}};
    for (const Case& c : cases) {
        MenuRun run;
        run.h.stepSeconds(1); // the banner and the ads' coin label are in place
        for (const char* press : c.presses) {
            run.press(press);
            run.h.stepSeconds(1);
        }
        std::vector<std::string> faults = buttonFaults(run.world(), c.panel);
        EXPECT_TRUE(faults.empty()) << c.panel << " after " << c.presses.size() << " presses:\n"
                                    << joined(faults);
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
            if (i != 0) continue;
            // SUBMIT's caption tells how the check of the run goes; every word of it fits.
            for (const char* says : {"CHECKING", "NOT SENT", "REFUSED", "RANK 10", "SENT"}) {
                GameManager::Instance->runCheckText->text = says;
                std::vector<std::string> told = buttonFaults(run.world(), name);
                EXPECT_TRUE(told.empty()) << joined(told);
            }
            GameManager::Instance->runCheckText->text = "SUBMIT";
        }
    }
    EXPECT_TRUE(sawPanel[0] && sawPanel[1])
        << "a run end that shows the game-over panel and one that then asks for a rating";
}

TEST(MenuLayout, TheTopTenShowsItsButtonsWholeAndUncovered) {
    MenuRun run;
    run.h.stepSeconds(1);
    run.world().findIncludingInactive("LeaderboardWindow")->setActive(true);
    run.world().findIncludingInactive("EmptyBoardNote")->setActive(true);
    run.h.step();
    std::vector<std::string> faults = buttonFaults(run.world(), "LeaderboardWindow");
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// Every panel of the level, opened alone over a running level, leaves every HUD line in view:
// none may cut the score and timer, the lives or the health bar.
TEST(MenuLayout, NoPanelOfTheLevelLiesOverALineOfTheHud) {
    MenuRun run("Level");
    run.h.stepSeconds(1);
    GameObject& canvas = *run.h.find("Canvas");
    const auto lines = hudLines(run.world());
    std::vector<GameObject*> panels;
    for (GameObject* o : canvas.transform().children())
        if (auto* p = o->get<Panel>(); p && o->name() != "TopBar" && !p->stretch) panels.push_back(o);
    ASSERT_GE(panels.size(), 8u) << "pause, game over, rating, share, notices, the online windows";
    std::vector<std::string> faults;
    for (GameObject* panel : panels) {
        const bool was = panel->activeSelf();
        panel->setActive(true);
        const Rect r = panel->get<Widget>()->canvasRect();
        for (const auto& [line, at] : lines)
            if (overlap(r, at)) faults.push_back(panel->name() + " covers " + line);
        panel->setActive(was);
    }
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// No two labels of a page run into each other or into another's button: a heading and a column's
// title, a window's title and the button beside it, the longest name and its score on a board row.
TEST(MenuLayout, NoTwoLabelsOfAPageTouch) {
    struct Case {
        const char* scene;
        std::vector<const char*> presses; ///< the buttons that open the page, a second apart
        const char* open;                 ///< a window opened by hand, or nullptr
        const char* panel;
    };
    const Case cases[] = {
        {"Main Menu", {"Settings", "MoreSettings"}, nullptr, "PlayerSettingsPanel"},
        {"Main Menu", {"Settings", "MoreSettings", "KeyBindings", "BindPadLeft"}, nullptr, "KeyBindingsPanel"},
        {"Main Menu", {}, "LeaderboardWindow", "LeaderboardWindow"},
        {"Level", {}, "LeaderboardWindow", "LeaderboardWindow"},
    };
    for (const Case& c : cases) {
        MenuRun run(c.scene);
        run.h.stepSeconds(1);
        for (const char* press : c.presses) {
            run.press(press);
            run.h.stepSeconds(1);
        }
        if (c.open) {
            run.world().findIncludingInactive(c.open)->setActive(true);
            LeaderboardResult board;
            for (int i = 0; i < 10; ++i)
                board.Leaderboard.push_back({i, "p", std::string(longestDisplayName, 'W'), 100000 * (10 - i)});
            BackendManager::instance->OnLeaderboardGet(board);
            run.h.step();
        }
        const std::vector<std::string> faults = touchingTexts(run.world(), c.panel);
        EXPECT_TRUE(faults.empty()) << c.scene << " " << c.panel << ":\n" << joined(faults);
    }
}
