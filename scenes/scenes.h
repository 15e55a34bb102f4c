#pragma once
// The game's scenes: scene data written as C++ that builds objects and templates.
// Build order: 0 "Splash" (opened first), 1 "Level" (the background load the splash and the play
// button ask for), 2 "Main Menu", 3 "Shop".

namespace zv {
class World;
}

namespace zv::scenes {

/// Registers every scene of the game with its name and build number.
void registerAll(World& world);
/// The name of the scene the application opens with.
inline constexpr const char* firstScene = "Splash";

void splash(World& world);
void mainMenu(World& world);
void level(World& world);
void shop(World& world);

} // namespace zv::scenes
