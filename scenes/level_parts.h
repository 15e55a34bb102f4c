#pragma once
// The pieces of the "Level" scene that its builders share: the level's own builder makes the
// player, the game manager, bullets, pickups and panels; the enemy builder adds the enemies and
// the spawn manager and needs some of the level's templates for that.

#include <cstdint>

namespace zv {
class World;
class GameObject;
class GameManager;
class Player;
} // namespace zv

namespace zv::scenes {

struct GameSettings;

/// Collider layers of the level. Enemy bullets report contacts only with the player, so the many
/// bullets on screen never test each other; enemies may stay on the default layer 0.
namespace levelLayers {
constexpr int enemy = 0;        ///< enemies and fighter sensors (the default layer)
constexpr int player = 1;       ///< the aircraft
constexpr int playerBullet = 2; ///< the player's shots
constexpr int enemyBullet = 3;  ///< every enemy shot, pooled ones too
constexpr int pickup = 4;       ///< coins, lives, upgrades, bullet looks
constexpr uint32_t bit(int layer) { return 1u << unsigned(layer); }
/// Masks for each layer: what its colliders report contacts with.
constexpr uint32_t playerMask = bit(enemy) | bit(enemyBullet) | bit(pickup);
constexpr uint32_t playerBulletMask = bit(enemy);
constexpr uint32_t enemyBulletMask = bit(player);
constexpr uint32_t pickupMask = bit(player);
constexpr uint32_t enemyMask = ~bit(enemyBullet) & ~bit(pickup); ///< the player, its bullets, sensors
} // namespace levelLayers

/// Templates and objects of the level that the enemy builder refers to.
struct LevelTemplates {
    GameObject* beginnerEnemyBullet = nullptr;   ///< tagged "BeginnerEnemyPlanesBullet"
    GameObject* fighterEnemyBullet = nullptr;    ///< tagged "FighterEnemysBullet"
    GameObject* helicopterEnemyBullet = nullptr; ///< tagged "HelicopterEnemysBullet"
    GameObject* c130FrontBullet = nullptr;       ///< tagged "c130EnemysBullet"
    GameObject* c130LeftBullet = nullptr;
    GameObject* c130RightBullet = nullptr;
    GameObject* coin = nullptr;                 ///< one falling "Coin"
    GameObject* live = nullptr;                 ///< tagged "Live"
    GameObject* fireBulletsPickup = nullptr;    ///< tagged "FireBullets"
    GameObject* arrowBulletsPickup = nullptr;   ///< tagged "ArrowBullets"
    GameObject* diamondBulletsPickup = nullptr; ///< tagged "DiamondBullets"
    GameObject* canvas = nullptr;               ///< the play screen's root widget
    GameObject* player = nullptr;               ///< the aircraft, named and tagged "Player"
    GameObject* ringBullet1 = nullptr;          ///< pool 1's template, tagged "c130EnemysBullet"
    GameObject* ringBullet2 = nullptr;          ///< pool 2's template, tagged "c130EnemysBullet"
};

/// The radial emitter (`FireBullets1`) and any `AttackPoints` belong to the enemies that fire rings;
/// the level holds only the bullet pool they draw from.
/// Adds the enemy templates and the spawn manager to the level being built.
void addEnemiesAndSpawning(World& world, const LevelTemplates& level);

// --- the level's own builder files (level.cpp, level_actors.cpp, level_screens.cpp) ---

/// The aircraft with its muzzles, the bullet and pickup templates and the bullet pool; fills the
/// player's weapon fields and the templates it makes.
void addLevelActors(World& world, GameManager& manager, Player& player, LevelTemplates& level);
/// The play screen and every panel with its buttons; fills the game manager's and the player's
/// label, panel and slider fields.
void addLevelScreens(World& world, GameManager& manager, Player& player, LevelTemplates& level,
                     const GameSettings& settings);
/// The "Level" scene without `addEnemiesAndSpawning`: the aircraft, its weapons, pickups, pool and
/// panels only. For tests and measurements that place every enemy shot themselves.
void levelWithoutEnemies(World& world);

} // namespace zv::scenes
