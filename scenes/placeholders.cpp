// Stand-in scenes until the menus, the shop and the splash are built.
#include "platform/world.h"
#include "scenes/scenes.h"

namespace zv::scenes {

void splash(World& world) { world.create("Splash"); }
void mainMenu(World& world) { world.create("Main Menu"); }
void level(World& world) { world.create("Level"); }
void shop(World& world) { world.create("Shop"); }

} // namespace zv::scenes
