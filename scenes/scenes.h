#pragma once
// The game's scenes: scene data written as C++ that builds objects and templates.
// Build order: 0 "Splash" (opened first), 1 "Main Menu", 2 "Level", 3 "Shop".

namespace zv {
class World;
}

namespace zv::scenes {

struct GameSettings;

/// Registers every scene of the game with its name and build number, built with `settings`.
void registerAllWith(World& world, const GameSettings& settings);
/// `registerAllWith` the default settings.
void registerAll(World& world);
/// The name of the scene the application opens with.
inline constexpr const char* firstScene = "Splash";

void splash(World& world);
void mainMenu(World& world);
void level(World& world, const GameSettings& settings);
void shop(World& world);

} // namespace zv::scenes
