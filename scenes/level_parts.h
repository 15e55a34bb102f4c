#pragma once
// The pieces of the "Level" scene that its builders share: the level's own builder makes the
// player, the game manager, bullets, pickups and panels; the enemy builder adds the enemies and
// the spawn manager and needs some of the level's templates for that.

namespace zv {
class World;
class GameObject;
} // namespace zv

namespace zv::scenes {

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

} // namespace zv::scenes
