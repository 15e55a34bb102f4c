#pragma once
// The game's own scenes in the harness, the level without its enemies so that nothing happens in
// a run that a test did not ask for. `MenuRun` starts at "Main Menu" on a fresh install (or on a
// store a test prepares first) as the first menu start of the application.

#include "menus/main_menu_script.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "scenes/game_settings.h"
#include "scenes/level_parts.h"
#include "scenes/scenes.h"
#include "testing/harness.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace zv::testing {

/// Every scene of the game under its build number, the level without enemies.
inline void registerMenuScenes(World& w) {
    w.registerScene("Splash", 0, [](World& w) { scenes::splash(w, {}); });
    w.registerScene("Level", 1, scenes::levelWithoutEnemies);
    w.registerScene("Main Menu", 2, [](World& w) { scenes::mainMenu(w, {}); });
    w.registerScene("Shop", 3, [](World& w) { scenes::shop(w, {}); });
}

struct MenuRun {
    /// `prepare` may write the store before the first scene is built.
    explicit MenuRun(std::string_view firstScene = "Main Menu",
                     const std::function<void(Harness&)>& prepare = {}, HarnessOptions options = {})
        : h(
              [](World& w) {
                  registerMenuScenes(w);
                  w.registerScene("Empty", 9, [](World&) {});
              },
              "Empty", options) {
        MainMenuScript::initDone = false; // a new run of the application
        if (prepare) prepare(h);
        h.world().loadSceneNow(firstScene);
    }

    Harness h;
    World& world() { return h.world(); }
    Preferences& store() { return h.store(); }
    MainMenuScript& menu() { return *MainMenuScript::Instance; }

    /// Whether an active object called `name` is in the scene.
    bool shown(std::string_view name) { return h.find(name) != nullptr; }
    /// Whether the object called `name`, active or not, is active.
    bool active(std::string_view name) {
        GameObject* o = world().findIncludingInactive(name);
        EXPECT_NE(o, nullptr) << "no object called " << name;
        return o && o->activeInHierarchy();
    }
    /// The text of the first label on the object called `name` (active or not), or on the active
    /// object a path names ("SkinTile3/State").
    std::string text(std::string_view name) {
        GameObject* o =
            name.find('/') != name.npos ? findByPath(world(), name) : world().findIncludingInactive(name);
        EXPECT_NE(o, nullptr) << "no object called " << name;
        Text* t = o ? o->getInChildren<Text>() : nullptr;
        return t ? t->text : "<no label>";
    }
    /// Presses a button that must be there.
    void press(std::string_view nameOrPath) {
        ASSERT_TRUE(h.press(nameOrPath)) << "no active button " << nameOrPath;
    }
    /// Whether a debug line reads exactly `text`.
    bool logged(std::string_view text) {
        for (const Log::Line& line : h.log().lines())
            if (line.level == Log::Level::Debug && line.text == text) return true;
        return false;
    }
};

} // namespace zv::testing
