#pragma once
// Pieces the splash, the main menu and the shop share: the catalogue tiles, the shop's content,
// the loading panel, and the menu's online windows.

#include "platform/math.h"

namespace zv {
class World;
class GameObject;
class MainMenuScript;
class Button;
class TimedNotice;
class LevelLoader;
} // namespace zv

namespace zv::scenes {

struct GameSettings;

/// How a grid of tiles is laid out inside its parent widget: the first tile's centre (measured
/// from the parent's top left corner), the step between tiles, the tile size and the columns.
struct TileGrid {
    Vec2 first{40, -40};
    Vec2 step{56, -82};
    Vec2 size{54, 78};
    int columns = 6;
};

/// A tile for every plane skin ("SkinTile0" ..), each with its "Buy" button.
void addSkinTiles(World& world, GameObject& parent, TileGrid grid, TimedNotice& notice);
/// A tile for every map ("MapTile0" ..), each with its "Buy" button.
void addMapTiles(World& world, GameObject& parent, TileGrid grid, TimedNotice& notice);
/// The message that says why a purchase was refused, hidden until then.
TimedNotice& addShopNotice(World& world, GameObject& parent, Vec2 offset);
/// Both catalogues with their controllers (balance, previews), the tiles and the play button,
/// laid out on a full-screen parent below a 70-unit top bar.
void addShopContent(World& world, GameObject& parent);
/// The loading panel (hidden) with its progress bar, given to `loader`.
void addLoadingScreen(World& world, GameObject& parent, LevelLoader& loader);
/// The menu's LEADERBOARD button, not yet bound, and the notice that the service cannot be
/// reached; made before the side panels so they cover them.
Button& addLeaderboardButton(World& world, GameObject& canvas);
/// The menu's full-screen pages, with the name window's place under them.
struct MenuPages {
    GameObject& under; ///< an empty holder made just before the pages
    GameObject& shop;
    GameObject& settings;
};
/// The menu's backend manager, which logs the device in when the menu starts, and its online
/// windows (hidden): the leaderboard window is the menu's `leaderboardPanel`, with the back arrow,
/// SUBMIT and REFRESH; the display-name window its `nameWindow`, which rests under the pages
/// (the leaderboard window among them) and comes over them when asked for while one is open.
/// `open` (the LEADERBOARD button) opens the board.
void addMenuOnlineWindows(World& world, GameObject& canvas, MainMenuScript& menu, Button& open,
                          const GameSettings& settings, const MenuPages& pages);

} // namespace zv::scenes
