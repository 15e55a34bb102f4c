#include "platform/world.h"
#include "scenes/scenes.h"

namespace zv::scenes {

void registerAll(World& world) {
    world.registerScene("Splash", 0, splash);
    world.registerScene("Main Menu", 1, mainMenu);
    world.registerScene("Level", 2, level);
    world.registerScene("Shop", 3, shop);
}

} // namespace zv::scenes
