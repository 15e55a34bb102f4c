#pragma once
// The game's scenes: scene data written as C++ that builds objects and templates.
// Build order: 0 "Splash" (opened first), 1 "Level" (the background load the splash and the play
// button ask for), 2 "Main Menu", 3 "Shop".

namespace zv {
class World;
}

namespace zv::scenes {

struct GameSettings;

void splash(World& world, const GameSettings& settings);
void mainMenu(World& world, const GameSettings& settings);
void level(World& world, const GameSettings& settings);
void shop(World& world, const GameSettings& settings);

/// A scene of the game: its name, build number and builder (which copies what its components
/// need from the game's settings).
struct SceneEntry {
    const char* name;
    int buildIndex;
    void (*build)(World&, const GameSettings&);
};
/// Every scene of the game, in build order.
inline constexpr SceneEntry all[] = {
    {"Splash", 0, splash},
    {"Level", 1, level},
    {"Main Menu", 2, mainMenu},
    {"Shop", 3, shop},
};

/// Registers every scene of `all` with its name and build number, built with `settings`.
void registerAllWith(World& world, const GameSettings& settings);
/// `registerAllWith` the default settings.
void registerAll(World& world);
/// The name of the scene the application opens with.
inline constexpr const char* firstScene = "Splash";

} // namespace zv::scenes
