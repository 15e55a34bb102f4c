// The "Level" scene: one run of the game.
//
// Names the front end draws and sounds by (its art and sound banks):
//   sprites   player_plane, bullet_fire, bullet_arrow, bullet_diamond, bullet_beginner, bullet_fighter,
//             bullet_heli, bullet_c130, bullet_ring, coin, heart, pickup_live, pickup_fire02 ..
//             pickup_fire07, pickup_bullet_fire, pickup_bullet_arrow, pickup_bullet_diamond, icon_pause
//   textures  background_level (the scrolling background's material)
//   sounds    music_level, shot, coin, pause, click, player_destroy, hit_fire, hit_arrow, hit_diamond,
//             explosion_small, explosion_heli, explosion_fighter, explosion_c130
//
// Object order is update order: the game manager runs before the aircraft, the aircraft before the
// bullets and pickups it clones.
#include "level/bg_scroll.h"
#include "level/game_manager.h"
#include "level/run_start.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/world.h"
#include "player/player.h"
#include "progress/catalogues.h"
#include "progress/tags.h"
#include "scenes/game_settings.h"
#include "scenes/level_parts.h"
#include "scenes/menu_widgets.h"
#include "scenes/scenes.h"

namespace zv::scenes {

namespace {
using ui::sound;

void addSounds(World& world, GameManager& manager, Player& player) {
    GameObject& bank = world.create("Sounds");
    AudioSource& music = sound(world, bank, "music_level", true);
    music.playOnAwake = true;
    music.volume = 0.6f;
    manager.gameMusic = music;
    manager.pauseSound = sound(world, bank, "pause");
    manager.clickSound = sound(world, bank, "click");
    manager.playerDestroySound = sound(world, bank, "player_destroy");
    manager.fireSound = sound(world, bank, "hit_fire");
    manager.arrowSound = sound(world, bank, "hit_arrow");
    manager.diamondSound = sound(world, bank, "hit_diamond");
    player.coinCollectSound = sound(world, bank, "coin");
    player.playerFiringSound = sound(world, bank, "shot");
    player.beginnerEnemySound = sound(world, bank, "explosion_small");
    player.helicopterSound = sound(world, bank, "explosion_heli");
    player.fighterSound = sound(world, bank, "explosion_fighter");
    player.c130Sound = sound(world, bank, "explosion_c130");
}

void addBackground(World& world) {
    GameObject& background = world.create("Background");
    auto& mesh = background.add<MeshRenderer>();
    mesh.material.texture = "background_level";
    mesh.size = {6, 10};
    auto& scroll = background.add<BGScroll>();
    scroll.mr = mesh;
    scroll.mapsSkinManager = &catalogues::maps();
}

/// Everything of the level but the enemies; returns the templates the enemy builder needs.
LevelTemplates addLevel(World& world, const GameSettings& settings) {
    RunStart::begin(world); // before anything of the level draws a random number
    addBackground(world);
    GameObject& managerObject = world.create("GameManager");
    GameManager& manager = managerObject.add<GameManager>();
    manager.gemScore = 1; // continues a run may buy
    manager.storePageUrl = settings.storePageUrl;

    GameObject& aircraft = world.create("Player");
    aircraft.setTag(tags::Player);
    aircraft.transform().setPosition({0, -3, 0});
    Player& player = aircraft.add<Player>();
    player.liveScoreValue = 3;
    player.skinManager = &catalogues::planeSkins();
    manager.player = aircraft;

    addSounds(world, manager, player);
    LevelTemplates templates;
    templates.player = &aircraft;
    addLevelActors(world, manager, player, templates);
    addLevelScreens(world, manager, player, templates, settings);
    return templates;
}
} // namespace

void level(World& world, const GameSettings& settings) {
    addEnemiesAndSpawning(world, addLevel(world, settings));
}

void levelWithoutEnemies(World& world) { addLevel(world, GameSettings{}); }

} // namespace zv::scenes
