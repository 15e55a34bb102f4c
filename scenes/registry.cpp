#include "platform/world.h"
#include "scenes/game_settings.h"
#include "scenes/scenes.h"

namespace zv::scenes {

void registerAllWith(World& world, const GameSettings& settings) {
    world.registerScene("Splash", 0, splash);
    world.registerScene("Main Menu", 1, mainMenu);
    world.registerScene("Level", 2, [settings](World& w) { level(w, settings); });
    world.registerScene("Shop", 3, shop);
}

void registerAll(World& world) { registerAllWith(world, GameSettings{}); }

} // namespace zv::scenes
