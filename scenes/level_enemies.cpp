// The level's enemies and their spawning: the formation, fighter, helicopter and C-130 templates,
// the routes the helicopter and the C-130 fly, the fighter sensor at the bottom of the screen and
// the spawn manager that places it all.
//
// Sprites drawn for these objects (by name):
//   "enemy_beginner"    a small beginner plane, nose down            0.6 x 0.6
//   "enemy_fighter"     the fighter, nose down                       1.0 x 1.0
//   "enemy_helicopter"  the helicopter body, seen from above         1.2 x 1.2
//   "helicopter_rotor"  its rotor blades, spun over the body         1.4 x 1.4
//   "enemy_c130"        the C-130 transport, nose down               2.2 x 2.0
//   "explosion"         a burst of fire left where an enemy went     0.8 .. 2.2
//   "bullet_enemy_helicopter"  one bullet of the helicopter's burst  0.2 x 0.2
// The other "bullet_enemy_*" sprites belong to the level's bullet templates used here.
//
// Aircraft that come down the screen are turned 180 degrees, so their own up axis points down:
// local offsets below are measured in that turned frame (local +y is towards the bottom).

#include "enemies/beginner_enemy_planes.h"
#include "enemies/c130_enemy.h"
#include "enemies/explosion.h"
#include "enemies/fighter_enemy.h"
#include "enemies/helicopter_enemy.h"
#include "platform/physics2d.h"
#include "platform/render.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/tags.h"
#include "projectiles/attack_points.h"
#include "projectiles/bullet.h"
#include "projectiles/fire_bullets1.h"
#include "projectiles/pickups.h"
#include "scenes/level_parts.h"
#include "spawning/spawn_manager.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace zv::scenes {

namespace {

const Quat noseDown = eulerDegrees(0, 0, 180);

/// A formation: where each plane sits (world offsets from the root, y up, the first plane lowest)
/// and which of the ten classes it is, so the formation fires as a ripple.
struct PlaneSlot {
    float x, y;
    int planeClass;
};
struct FormationLayout {
    const char* name;
    std::vector<PlaneSlot> planes;
};

const std::array<FormationLayout, 7> formationLayouts{{
    {"BeginnerFormationVee", {{0, 0, 1}, {-0.6f, 0.5f, 3}, {0.6f, 0.5f, 3}, {-1.2f, 1, 5}, {1.2f, 1, 5}}},
    {"BeginnerFormationLine", {{-1.6f, 0, 1}, {-0.8f, 0, 2}, {0, 0, 3}, {0.8f, 0, 4}, {1.6f, 0, 5}}},
    {"BeginnerFormationColumn", {{0, 0, 2}, {0, 0.8f, 4}, {0, 1.6f, 6}, {0, 2.4f, 8}}},
    {"BeginnerFormationDiamond", {{0, 0, 1}, {-0.6f, 0.6f, 4}, {0.6f, 0.6f, 4}, {0, 1.2f, 7}}},
    {"BeginnerFormationTwinColumns",
     {{-0.8f, 0, 1}, {0.8f, 0, 2}, {-0.8f, 0.8f, 5}, {0.8f, 0.8f, 6}, {-0.8f, 1.6f, 9}, {0.8f, 1.6f, 10}}},
    {"BeginnerFormationWedge", {{-1.2f, 0, 2}, {1.2f, 0, 2}, {-0.6f, 0.5f, 6}, {0.6f, 0.5f, 6}, {0, 1, 10}}},
    {"BeginnerFormationZigzag",
     {{-1, 0, 1}, {-0.35f, 0.5f, 3}, {0.35f, 0, 5}, {1, 0.5f, 7}, {-0.35f, 1.2f, 9}, {0.35f, 1.7f, 10}}},
}};

// Routes, in world positions inside the play area (x within +-3, y above -5).
const std::array<Vec3, 5> helicopterRoute{
    {{0, 3, 0}, {1.8f, 2.2f, 0}, {1.2f, 0.4f, 0}, {-1.2f, 0.4f, 0}, {-1.8f, 2.2f, 0}}};
const std::array<Vec3, 4> c130Route{{{0, 3.2f, 0}, {1.4f, 2.4f, 0}, {0, 1.4f, 0}, {-1.4f, 2.4f, 0}}};

GameObject& child(World& world, GameObject& parent, std::string name, Vec3 localPosition) {
    GameObject& o = parent.isTemplate() ? world.createTemplate(std::move(name), &parent)
                                        : world.create(std::move(name), &parent);
    o.transform().setLocalPosition(localPosition);
    return o;
}

/// An enemy's collider: the enemy layer, meeting the player, its bullets and the sensors.
template <class Shape> Shape& addEnemyCollider(GameObject& o) {
    auto& c = o.add<Shape>();
    c.setLayer(levelLayers::enemy);
    c.setMask(levelLayers::enemyMask);
    return c;
}

void addSprite(GameObject& o, const char* sprite, Vec2 size, int order) {
    auto& r = o.add<SpriteRenderer>();
    r.sprite.name = sprite;
    r.size = size;
    r.sortingOrder = order;
}

/// The enemy's health slider, 0 to 100 and full, on an object of its own under the aircraft.
/// The bar is not drawn: the object is hidden, and its slider is read and written all the same.
GameObject& addHealth(World& world, GameObject& aircraft) {
    GameObject& health = child(world, aircraft, "Health", {0, 0, 0});
    auto& slider = health.add<Slider>();
    slider.minValue = 0;
    slider.maxValue = 100;
    slider.interactable = false;
    slider.setValueWithoutNotify(100);
    health.setActive(false);
    return health;
}

GameObject& makeExplosion(World& world, const char* name, float size) {
    GameObject& e = world.createTemplate(name);
    addSprite(e, "explosion", {size, size}, 20);
    e.add<Explosion>();
    return e;
}

/// A group of `count` coins in a small ring, each a copy of the level's coin.
GameObject* makeCoinGroup(World& world, const char* name, const GameObject* coin, int count) {
    if (!coin) return nullptr;
    GameObject& group = world.createTemplate(name);
    group.add<PickupGroup>();
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831853f * float(i) / float(count);
        GameObject& c = child(world, group, "Coin", {0.35f * zv::sin(a), 0.35f * zv::cos(a), 0});
        c.setTag(coin->tag());
        if (auto* r = coin->get<SpriteRenderer>()) c.add<SpriteRenderer>(*r);
        if (auto* box = coin->get<BoxCollider2D>()) c.add<BoxCollider2D>(*box);
        if (auto* circle = coin->get<CircleCollider2D>()) c.add<CircleCollider2D>(*circle);
        if (auto* falling = coin->get<Coins>()) c.add<Coins>(*falling);
    }
    return &group;
}

/// The five volley muzzles: the centre one on the nose, two pairs beside it.
void addMuzzles(World& world, GameObject& aircraft, Enemy& enemy, float nose, float spread) {
    enemy.attackPointMid = child(world, aircraft, "AttackPointMid", {0, nose, 0});
    enemy.attackPoint01 = child(world, aircraft, "AttackPoint01", {-spread, nose * 0.8f, 0});
    enemy.attackPoint02 = child(world, aircraft, "AttackPoint02", {spread, nose * 0.8f, 0});
    enemy.attackPoint03 = child(world, aircraft, "AttackPoint03", {-2 * spread, nose * 0.4f, 0});
    enemy.attackPoint04 = child(world, aircraft, "AttackPoint04", {2 * spread, nose * 0.4f, 0});
}

std::vector<Ref<GameObject>> makeRoute(World& world, const char* name, std::span<const Vec3> points) {
    GameObject& route = world.create(name);
    std::vector<Ref<GameObject>> waypoints;
    for (size_t i = 0; i < points.size(); ++i) {
        GameObject& w = world.create("Waypoint" + std::to_string(i + 1), &route);
        w.transform().setPosition(points[i]);
        waypoints.emplace_back(w);
    }
    return waypoints;
}

struct Leftovers {
    GameObject* smallBlast;
    GameObject* largeBlast;
    GameObject* coin;
};

GameObject& makeFormation(World& world, const FormationLayout& layout, const LevelTemplates& level,
                          const Leftovers& left) {
    GameObject& root = world.createTemplate(layout.name);
    root.transform().setRotation(noseDown);
    root.add<BeginnerEnemyEmptyParent>();
    int n = 0;
    for (const PlaneSlot& slot : layout.planes) {
        // The root is turned 180 degrees: a world offset (x, y) is the local offset (-x, -y).
        GameObject& plane =
            child(world, root, "BeginnerEnemyPlane" + std::to_string(++n), {-slot.x, -slot.y, 0});
        BeginnerEnemyPlane* added = BeginnerEnemyPlane::addTo(plane, slot.planeClass);
        if (!added) {
            world.destroy(plane); // reported; a slot without a plane would hold the formation for ever
            continue;
        }
        BeginnerEnemyPlane& p = *added;
        plane.setTag(tags::BeginnerEnemyPlane);
        addSprite(plane, "enemy_beginner", {0.6f, 0.6f}, 5);
        addEnemyCollider<CircleCollider2D>(plane).setRadius(0.25f);
        p.enemyBullet = level.beginnerEnemyBullet;
        p.attackPointMid = child(world, plane, "AttackPointMid", {0, 0.3f, 0});
        p.beginnerEnemyPlaneBulletHealth = addHealth(world, plane);
        p.beginnerCoinsTemplate = left.coin;
        p.blastTemplate = left.smallBlast;
    }
    return root;
}

/// The body of a large enemy: a template turned nose down, tagged with its name, drawn with
/// `sprite` and met through a box of `box`.
GameObject& makeAircraft(World& world, const char* name, const char* sprite, Vec2 spriteSize, Vec2 box) {
    GameObject& aircraft = world.createTemplate(name);
    aircraft.transform().setRotation(noseDown);
    aircraft.setTag(name);
    addSprite(aircraft, sprite, spriteSize, 6);
    addEnemyCollider<BoxCollider2D>(aircraft).setSize(box);
    return aircraft;
}

GameObject& makeFighter(World& world, const LevelTemplates& level, const Leftovers& left, GameObject* coins) {
    GameObject& fighter = makeAircraft(world, tags::FighterEnemy, "enemy_fighter", {1, 1}, {0.8f, 0.8f});
    auto& f = fighter.add<FighterEnemy>();
    f.enemyBullet = level.fighterEnemyBullet;
    f.fighterEnemyBullet = level.fighterEnemyBullet;
    // Columns 0.45 apart: three neighbours span 0.9, wider than the plane's 0.7 box and a bullet's
    // 0.14, so a still plane is never under more than two of a volley.
    addMuzzles(world, fighter, f, 0.5f, 0.45f);
    f.fighterEnemyBulletHealth = addHealth(world, fighter);
    f.fighterCoinsTemplate = coins;
    f.blastTemplate = left.largeBlast;
    return fighter;
}

/// Eight bullets flying out from the burst point, each along its own direction.
GameObject& makeHelicopterBurst(World& world, const LevelTemplates& level) {
    GameObject& burst = world.createTemplate("HelicopterBurst");
    const GameObject* like = level.helicopterEnemyBullet;
    for (int i = 0; i < 8; ++i) {
        const float a = 6.2831853f * (float(i) + 0.5f) / 8;
        GameObject& b = child(world, burst, "HelicopterEnemyBullet", {0, 0, 0});
        b.setTag(tags::HelicopterEnemyBullet);
        if (const SpriteRenderer* r = like ? like->get<SpriteRenderer>() : nullptr)
            b.add<SpriteRenderer>(*r);
        else
            addSprite(b, "bullet_enemy_helicopter", {0.2f, 0.2f}, 8);
        auto& shape = b.add<CircleCollider2D>();
        shape.setRadius(0.1f);
        shape.setLayer(levelLayers::enemyBullet);
        shape.setMask(levelLayers::enemyBulletMask);
        auto& bullet = b.add<HelicopterEnemyBullet>();
        bullet.startRotation = {4 * zv::sin(a), 4 * zv::cos(a), 0}; // 2 units a second at Speed 0.5
    }
    return burst;
}

GameObject& makeHelicopter(World& world, const LevelTemplates& level, const Leftovers& left,
                           GameObject* coins, std::vector<Ref<GameObject>> route) {
    GameObject& heli =
        makeAircraft(world, tags::HelicopterEnemy, "enemy_helicopter", {1.2f, 1.2f}, {0.9f, 0.9f});
    auto& h = heli.add<HelicopterEnemy>();
    h.helicopterEnemyBullet = level.helicopterEnemyBullet;
    h.positions = std::move(route);
    h.burst = makeHelicopterBurst(world, level);
    h.burstCenterPoint = child(world, heli, "BurstCenterPoint", {0, 0.3f, 0});
    GameObject& rotor = child(world, heli, "Rotor", {0, 0, 0});
    addSprite(rotor, "helicopter_rotor", {1.4f, 1.4f}, 7);
    rotor.add<HelicopterBlades>();
    h.helicopterEnemyBulletHealth = addHealth(world, heli);
    h.heliCoinsTemplate = coins;
    h.blastTemplate = left.largeBlast;
    return heli;
}

GameObject& makeC130(World& world, const LevelTemplates& level, const Leftovers& left, GameObject* coins,
                     std::vector<Ref<GameObject>> route) {
    GameObject& plane = makeAircraft(world, tags::C130Enemy, "enemy_c130", {2.2f, 2}, {1.8f, 1.2f});
    auto& c = plane.add<c130Enemy>();
    c.c130FrontBullet = level.c130FrontBullet;
    c.c130LeftBullet = level.c130LeftBullet;
    c.c130RightBullet = level.c130RightBullet;
    c.c130EnemyBullet = level.c130FrontBullet;
    c.positions = std::move(route);
    addMuzzles(world, plane, c, 0.9f, 0.3f);
    // The ring emitter rides on the C-130 and turns its down axis toward the plane: both fans
    // (90 to 270, the half circle below the emitter) open toward the player. Fan 2 sits half a
    // step (9 degrees) into fan 1's gaps, one bullet fewer, so the two rings interleave.
    GameObject& emitter = child(world, plane, "RingEmitter", {0, 0, 0});
    emitter.transform().setLocalRotation(noseDown);
    emitter.add<AttackPoints>();
    auto& rings = emitter.add<FireBullets1>();
    rings.bulletsAmount2 = 9;
    rings.startAngle2 = 99;
    rings.endAngle2 = 261;
    c.c130EnemyBulletHealth = addHealth(world, plane);
    c.c130CoinsTemplate = coins;
    c.blastTemplate = left.largeBlast;
    return plane;
}

} // namespace

void addEnemiesAndSpawning(World& world, const LevelTemplates& level) {
    const Leftovers left{&makeExplosion(world, "ExplosionSmall", 0.8f),
                         &makeExplosion(world, "ExplosionLarge", 2.2f), level.coin};

    GameObject& spawnerObject = world.create("SpawnManager");
    auto& spawner = spawnerObject.add<SpawnManager>();
    for (const FormationLayout& layout : formationLayouts)
        spawner.beginnerEnemyPlaneTemplates.emplace_back(makeFormation(world, layout, level, left));
    spawner.fighterEnemyTemplate =
        makeFighter(world, level, left, makeCoinGroup(world, "FighterCoins", level.coin, 3));
    spawner.helicopterEnemyTemplate =
        makeHelicopter(world, level, left, makeCoinGroup(world, "HelicopterCoins", level.coin, 2),
                       makeRoute(world, "HelicopterRoute", helicopterRoute));
    spawner.c130EnemyTemplate = makeC130(world, level, left, makeCoinGroup(world, "C130Coins", level.coin, 5),
                                         makeRoute(world, "C130Route", c130Route));
    if (level.coin) spawner.coinTemplates.emplace_back(level.coin);
    spawner.liveTemplate = level.live;
    for (GameObject* look : {level.fireBulletsPickup, level.arrowBulletsPickup, level.diamondBulletsPickup})
        if (look) spawner.bulletTypesTemplates.emplace_back(look);

    // A fighter reaching the bottom of the screen meets the sensor just before it would leave.
    GameObject& sensor = world.create("FighterSensor");
    sensor.setTag(tags::FighterSensor);
    sensor.transform().setPosition({0, -4.7f, 0});
    auto& sensed = sensor.add<BoxCollider2D>();
    sensed.setSize({6.4f, 0.3f});
    sensed.setLayer(levelLayers::enemy);
    sensed.setMask(levelLayers::bit(levelLayers::enemy));
}

} // namespace zv::scenes
