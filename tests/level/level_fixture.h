#pragma once
// A level run in the harness. `LevelRun` loads the real "Level" scene without its enemies, so a
// test places every enemy shot and pickup itself; `Harness h{scenes::registerAll, "Level"}` runs
// the complete scene.

#include "level/game_manager.h"
#include "platform/object.h"
#include "platform/physics2d.h"
#include "platform/render.h"
#include "platform/widgets.h"
#include "player/player.h"
#include "projectiles/pickups.h"
#include "scenes/game_settings.h"
#include "scenes/level_parts.h"
#include "scenes/scenes.h"
#include "testing/harness.h"

#include <string>
#include <string_view>

namespace zv::testing {

/// Every scene of the game, with the level's enemies left out.
inline void registerQuietScenes(World& w) {
    w.registerScene("Splash", 0, [](World& w) { scenes::splash(w, {}); });
    w.registerScene("Main Menu", 2, [](World& w) { scenes::mainMenu(w, {}); });
    w.registerScene("Level", 1, scenes::levelWithoutEnemies);
    w.registerScene("Shop", 3, [](World& w) { scenes::shop(w, {}); });
}

struct LevelRun {
    explicit LevelRun(HarnessOptions options = {}) : h(registerQuietScenes, "Level", options) {}

    Harness h;
    GameManager& gm() { return *GameManager::Instance; }
    Player& player() { return *Player::Instance; }
    GameObject& aircraft() { return player().object(); }
    World& world() { return h.world(); }

    /// The text of the label on the first active object called `name`.
    std::string text(std::string_view name) {
        GameObject* o = h.find(name);
        return o ? o->get<Text>()->text : "<no " + std::string(name) + ">";
    }
    float health() { return player().playerHealth->get<Slider>()->value(); }
    bool shown(std::string_view name) { return h.find(name) != nullptr; }

    /// An object tagged `tag` with a trigger box on the aircraft; its contact comes next frame.
    GameObject& touchPlayer(const std::string& tag, std::string name = "Thing") {
        GameObject& o = world().create(std::move(name));
        o.setTag(tag);
        o.transform().setPosition(aircraft().transform().position());
        o.add<BoxCollider2D>().setSize({0.2f, 0.2f});
        return o;
    }
    /// Touches the aircraft with `tag` and runs the frame of the contact; the handle tells whether
    /// the contact handler destroyed the object.
    Ref<GameObject> hit(const std::string& tag) {
        Ref<GameObject> o = touchPlayer(tag);
        h.step();
        return o;
    }
    /// Ends the run: the lives run out in the next frame.
    void endRun() {
        player().liveScoreValue = 0;
        h.step();
    }
    /// Counts active scene objects called `name`.
    int count(std::string_view name) {
        int n = 0;
        for (GameObject* o : world().sceneObjects())
            if (o->name() == name && o->activeInHierarchy() && !o->isBeingDestroyed()) ++n;
        return n;
    }
};

} // namespace zv::testing
