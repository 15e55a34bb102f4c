#pragma once
// Every object tag the game sets and asks for. The scene data tags objects with these and contacts
// are told apart by them, so a name lives here once; tags are case-sensitive and never renamed.

#include <string>

namespace zv::tags {

inline constexpr const char* Untagged = "Untagged"; ///< what an object carries until tagged

// The player's aircraft and its shots.
inline constexpr const char* Player = "Player";
inline constexpr const char* PlayerBullet = "PlayerBullet";

// The enemy aircraft (each tagged with its template's name) and their shots.
inline constexpr const char* BeginnerEnemyPlane = "BeginnerEnemyPlane";
inline constexpr const char* FighterEnemy = "FighterEnemy";
inline constexpr const char* HelicopterEnemy = "HelicopterEnemy";
inline constexpr const char* C130Enemy = "C130Enemy";
inline constexpr const char* BeginnerEnemyBullet = "BeginnerEnemyPlanesBullet";
inline constexpr const char* FighterEnemyBullet = "FighterEnemysBullet";
inline constexpr const char* HelicopterEnemyBullet = "HelicopterEnemysBullet";
inline constexpr const char* C130EnemyBullet = "c130EnemysBullet";
/// The box ahead of a fighter's route that ends it without a reward.
inline constexpr const char* FighterSensor = "FighterSensor";

// Pickups.
inline constexpr const char* Coin = "Coin";
inline constexpr const char* Live = "Live";
inline constexpr const char* FireBullets = "FireBullets";
inline constexpr const char* ArrowBullets = "ArrowBullets";
inline constexpr const char* DiamondBullets = "DiamondBullets";
/// Weapon upgrades are this prefix and the level they raise the weapon to, one digit: "Fire02".."Fire07".
inline constexpr const char* WeaponUpgradePrefix = "Fire0";

/// The tag of the upgrade that raises the weapon to `level` (2..7).
inline std::string weaponUpgrade(int level) { return WeaponUpgradePrefix + std::to_string(level); }

} // namespace zv::tags
