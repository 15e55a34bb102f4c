#pragma once
// The game's scenes: scene data written as C++ that builds objects and templates.
// Build order: 0 "Splash" (opened first), 1 "Main Menu", 2 "Level", 3 "Shop".

namespace zv {
class World;
}

namespace zv::scenes {

struct GameSettings;

void splash(World& world);
void mainMenu(World& world);
void level(World& world, const GameSettings& settings);
void shop(World& world);

/// A scene of the game: its name, build number and builder. A scene that reads the game's settings
/// has `buildWith` instead of `build`.
struct SceneEntry {
    const char* name;
    int buildIndex;
    void (*build)(World&);
    void (*buildWith)(World&, const GameSettings&);
};
/// Every scene of the game, in build order.
inline constexpr SceneEntry all[] = {
    {"Splash", 0, splash, nullptr},
    {"Main Menu", 1, mainMenu, nullptr},
    {"Level", 2, nullptr, level},
    {"Shop", 3, shop, nullptr},
};

/// Registers every scene of `all` with its name and build number, built with `settings`.
void registerAllWith(World& world, const GameSettings& settings);
/// `registerAllWith` the default settings.
void registerAll(World& world);
/// The name of the scene the application opens with.
inline constexpr const char* firstScene = "Splash";

} // namespace zv::scenes
