// The level's aircraft, its muzzles, the bullet and pickup templates and the bullet pool.
#include "level/game_manager.h"
#include "platform/object.h"
#include "platform/physics2d.h"
#include "platform/render.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "player/first_run_hint.h"
#include "player/player.h"
#include "progress/tags.h"
#include "projectiles/bullet.h"
#include "projectiles/bullet_pool.h"
#include "projectiles/bullets1.h"
#include "projectiles/pickups.h"
#include "scenes/level_parts.h"

#include <array>
#include <cstdio>
#include <string>

namespace zv::scenes {

namespace {
namespace L = levelLayers;

/// Muzzle points on the aircraft, relative to its centre (world units at scale 1), 01 to 13.
constexpr std::array<Vec2, 13> muzzleLayout{{
    {0.00f, 0.50f},  // 01 nose
    {-0.14f, 0.44f}, // 02
    {0.14f, 0.44f},  // 03
    {-0.30f, 0.25f}, // 04 (no pattern)
    {0.30f, 0.25f},  // 05 (no pattern)
    {-0.24f, 0.36f}, // 06
    {0.24f, 0.36f},  // 07
    {0.00f, 0.20f},  // 08 (no pattern)
    {-0.46f, 0.18f}, // 09 wing tips
    {0.46f, 0.18f},  // 10
    {-0.32f, 0.32f}, // 11
    {0.32f, 0.32f},  // 12
    {0.00f, 0.58f},  // 13
}};

constexpr int poolSize = 60; ///< ring bullets per pool: five full rings of eleven, with room to spare

/// A template with a sprite and a trigger box on `layer`.
GameObject& spriteTemplate(World& world, const char* name, const char* tag, const char* sprite, Vec2 size,
                           int layer, uint32_t mask, int sortingOrder) {
    // The template's one `size` sets both the drawn sprite and its collider, so enlarging a bullet
    // or pickup also makes it touch from further away. The aircraft is not built here because its
    // box is smaller than its sprite.
    GameObject& t = world.createTemplate(name);
    t.setTag(tag);
    auto& r = t.add<SpriteRenderer>();
    r.sprite.name = sprite;
    r.size = size;
    r.sortingOrder = sortingOrder;
    auto& box = t.add<BoxCollider2D>();
    box.setSize(size);
    box.setLayer(layer);
    box.setMask(mask);
    return t;
}

GameObject& enemyBullet(World& world, const char* name, const char* tag, const char* sprite) {
    // Order 5 draws enemy shots above the pickups (4) and below the player's shots (6) and the
    // aircraft (10). The fighter's muzzle spacing in the enemy builder counts on the 0.14 width.
    return spriteTemplate(world, name, tag, sprite, {0.14f, 0.22f}, L::enemyBullet, L::enemyBulletMask, 5);
}

GameObject& pickup(World& world, const char* name, const char* tag, const char* sprite) {
    return spriteTemplate(world, name, tag, sprite, {0.4f, 0.4f}, L::pickup, L::pickupMask, 4);
}

// Dresses the object that already carries `player`, so the `Player` component must have been added
// first. The muzzles are its children and move with it.
void addAircraft(World& world, Player& player) {
    GameObject& aircraft = player.object();
    auto& r = aircraft.add<SpriteRenderer>();
    r.sprite.name = "player_plane";
    r.size = {1.0f, 1.0f};
    r.sortingOrder = 10;
    auto& box = aircraft.add<BoxCollider2D>();
    // The box leaves a 0.15 margin inside the sprite on each side. Three neighbouring fighter
    // bullets span 0.9, more than 0.7 + 0.14 = 0.84, so they can't all touch a still plane; a box
    // wider than 0.76 would lose that.
    box.setSize({0.7f, 0.7f});
    box.setLayer(L::player);
    box.setMask(L::playerMask);
    for (size_t i = 0; i < muzzleLayout.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "AttackPoint%02zu", i + 1);
        GameObject& point = world.create(name, &aircraft);
        // The offset is local: with the aircraft at (0, -3), muzzle 01 at (0, 0.5) sits at (0,
        // -2.5) in the world.
        point.transform().setLocalPosition({muzzleLayout[i].x, muzzleLayout[i].y, 0});
        // Muzzles are numbered from 1 while the layout is indexed from 0, so entry 0 becomes
        // muzzle 1 and "AttackPoint01".
        player.muzzle(int(i) + 1) = point;
    }
    // Hangs under the aircraft, so it is drawn above it wherever it flies.
    GameObject& hint = world.create("FirstRunHint", &aircraft);
    Text& text = hint.add<Text>();
    text.text = "Drag anywhere to fly";
    text.fontSize = 18;
    text.bold = true;
    // Offset and size are not in world units: the text box is 220 by 24 while the aircraft is 1 by
    // 1.
    text.offset = {0, 56};
    text.size = {220, 24};
    hint.add<FirstRunHint>();
}

// A single template serves the player's shots. It starts with the fire sprite, and the three looks
// are kept on the player only as sprite names.
void addPlayerBullet(World& world, Player& player) {
    GameObject& bullet = spriteTemplate(world, "PlayerBullet", tags::PlayerBullet, "bullet_fire",
                                        {0.12f, 0.3f}, L::playerBullet, L::playerBulletMask, 6);
    bullet.add<PlayerBullet>();
    player.fireBullets = bullet;
    player.fire.name = "bullet_fire";
    player.arrow.name = "bullet_arrow";
    player.diamond.name = "bullet_diamond";
}

void addEnemyBullets(World& world, LevelTemplates& level) {
    GameObject& beginner =
        enemyBullet(world, "BeginnerEnemyPlaneBullet", tags::BeginnerEnemyBullet, "bullet_beginner");
    beginner.add<Rigidbody2D>();
    beginner.add<BeginnerEnemyPlaneBullet>();
    level.beginnerEnemyBullet = &beginner;

    GameObject& fighter =
        enemyBullet(world, "FighterEnemyBullet", tags::FighterEnemyBullet, "bullet_fighter");
    fighter.add<FighterEnemyBullet>();
    level.fighterEnemyBullet = &fighter;

    GameObject& heli =
        enemyBullet(world, "HelicopterEnemyBullet", tags::HelicopterEnemyBullet, "bullet_heli");
    // The vector points straight down with length 1; the bullets of the helicopter's burst get
    // vectors of length 4 instead.
    heli.add<HelicopterEnemyBullet>().startRotation = {0, -1, 0};
    level.helicopterEnemyBullet = &heli;

    // The three C-130 shots share sprite and tag and differ in their component, so code that looks
    // at the tag can't tell them apart, nor from the ring bullets.
    GameObject& front = enemyBullet(world, "c130FrontBullet", tags::C130EnemyBullet, "bullet_c130");
    front.add<c130FrontBullet>();
    level.c130FrontBullet = &front;
    GameObject& left = enemyBullet(world, "c130LeftBullet", tags::C130EnemyBullet, "bullet_c130");
    left.add<c130LeftBullet>();
    level.c130LeftBullet = &left;
    GameObject& right = enemyBullet(world, "c130RightBullet", tags::C130EnemyBullet, "bullet_c130");
    right.add<c130RightBullet>();
    level.c130RightBullet = &right;
}

void addBulletPool(World& world, LevelTemplates& level) {
    GameObject* ring[2];
    for (int i = 0; i < 2; ++i) {
        GameObject& t =
            enemyBullet(world, i == 0 ? "RingBullet1" : "RingBullet2", tags::C130EnemyBullet, "bullet_ring");
        t.add<Bullets1>();
        ring[i] = &t;
    }
    // The loop has filled both entries by now, so they can be dereferenced for the pool below.
    level.ringBullet1 = ring[0];
    level.ringBullet2 = ring[1];
    auto& pool = world.create("BulletPool").add<BulletPool>();
    pool.objectToPool1 = *ring[0];
    // The size applies to each pool separately, 120 ring bullets in total.
    pool.amountToPool1 = poolSize;
    pool.objectToPool2 = *ring[1];
    pool.amountToPool2 = poolSize;
}

/// The three bullet-look pickups: named and tagged alike, one `BulletTypes` each.
struct BulletLookPickup {
    const char* tag;
    const char* sprite;
    // Pointer to the `LevelTemplates` field that receives the finished template, which lets one
    // loop fill three different fields.
    GameObject* LevelTemplates::*slot;
};

// A further look needs a field in `LevelTemplates` and a place in the enemy builder's list as
// well, or the spawn manager is not given it.
constexpr BulletLookPickup bulletLookPickups[] = {
    {tags::FireBullets, "pickup_bullet_fire", &LevelTemplates::fireBulletsPickup},
    {tags::ArrowBullets, "pickup_bullet_arrow", &LevelTemplates::arrowBulletsPickup},
    {tags::DiamondBullets, "pickup_bullet_diamond", &LevelTemplates::diamondBulletsPickup},
};

void addPickups(World& world, Player& player, LevelTemplates& level) {
    GameObject& coin = pickup(world, "Coin", tags::Coin, "coin");
    coin.add<Coins>();
    // The enemy builder copies this coin's sprite, collider and `Coins` component into its coin
    // groups, so changes here reach those too. Left null, it would yield no groups.
    level.coin = &coin;
    GameObject& live = pickup(world, "Live", tags::Live, "pickup_live");
    live.add<LivePowerup>();
    level.live = &live;

    for (const BulletLookPickup& look : bulletLookPickups) {
        GameObject& t = pickup(world, look.tag, look.tag, look.sprite);
        t.add<BulletTypes>();
        level.*look.slot = &t;
    }

    // Element N (1..6) is dropped at level N and raises the weapon to N + 1; element 0 is unused.
    player.fireTemplates.assign(7, Ref<GameObject>{});
    // For `to` = 2 the sprite is "pickup_fire02" and the slot is element 1; for 7 it is element 6,
    // the last of the seven assigned above. The fixed "0" in the sprite name suits single digits
    // only.
    for (int to = 2; to <= 7; ++to) {
        const std::string tag = tags::weaponUpgrade(to);
        const std::string sprite = "pickup_fire0" + std::to_string(to);
        GameObject& upgrade = pickup(world, tag.c_str(), tag.c_str(), sprite.c_str());
        upgrade.add<FirePowerup>();
        player.fireTemplates[size_t(to - 1)] = upgrade;
    }
}
} // namespace

// Must run before `addEnemiesAndSpawning`, which reads the templates stored in `level` here.
void addLevelActors(World& world, GameManager& /*manager*/, Player& player, LevelTemplates& level) {
    addAircraft(world, player);
    addPlayerBullet(world, player);
    addEnemyBullets(world, level);
    addBulletPool(world, level);
    addPickups(world, player, level);
}

} // namespace zv::scenes
