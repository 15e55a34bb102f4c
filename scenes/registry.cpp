#include "platform/world.h"
#include "scenes/scenes.h"

namespace zv::scenes {

void registerAll(World& world) {
    world.registerScene("Splash", 0, splash);
    world.registerScene("Level", 1, level);
    world.registerScene("Main Menu", 2, mainMenu);
    world.registerScene("Shop", 3, shop);
}

} // namespace zv::scenes
