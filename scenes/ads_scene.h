#pragma once
// The ad placements as scene data: which scenes hold the ad managers and which controls show them.

namespace zv {
class Button;
class GameObject;
class World;
} // namespace zv

namespace zv::scenes {

struct GameSettings;

/// The menu's ads, their units from `settings`: the banner, `MyGameManager` with its coin label on `canvas`,
/// and the rewarded ad. When `freeCoins` is given, pressing it shows the rewarded ad, but only while
/// "AdsLimit" allows the control's own grant (the ad is bound in front of that grant).
void menuAds(World& world, GameObject& canvas, const GameSettings& settings, Button* freeCoins = nullptr);

/// The level's interstitial, shown between runs: by the game-over panel's button back to the menu,
/// found under `canvas`. Nothing shows it during play.
void levelAds(World& world, GameObject& canvas, const GameSettings& settings);

} // namespace zv::scenes
