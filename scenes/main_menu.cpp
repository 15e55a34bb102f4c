// The "Main Menu" scene: the map behind everything, the demonstration plane, the coin label and
// free coins, play, the four panel buttons and the panels they open (main_menu_panels.cpp).
// The bottom 50 units stay free for the banner ad.
//
// Names the front end draws by: player_skin_N, map_N, bullet_fire, menu_ring, icon_skins,
// icon_maps, icon_settings, icon_shop, icon_close, icon_coin; sounds click, music_menu, opening.
#include "menus/backfun.h"
#include "menus/level_loader.h"
#include "menus/main_menu_script.h"
#include "menus/player_main_menu.h"
#include "menus/player_settings_panel.h"
#include "menus/switch_handler.h"
#include "menus/volume_save_controller.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics2d.h"
#include "platform/render.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/bg_main_menu.h"
#include "progress/cam.h"
#include "progress/catalogue.h"
#include "progress/catalogues.h"
#include "progress/circle_rotation.h"
#include "progress/tags.h"
#include "projectiles/bullet.h"
#include "scenes/ads_scene.h"
#include "scenes/game_settings.h"
#include "scenes/main_menu_parts.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_widgets.h"
#include "scenes/scenes.h"

namespace zv::scenes {

using namespace ui;

namespace {
void addBackground(World& world) {
    world.create("Main Camera").add<Cam>();
    GameObject& background = world.create("Background");
    auto& mesh = background.add<MeshRenderer>();
    mesh.size = {6, 10};
    mesh.material.texture = "map_0";
    background.add<BGMainMenu>().mapsSkinManager = &catalogues::maps();

    GameObject& ring = world.create("TitleRing");
    ring.transform().setPosition({0, 3.05f, 0});
    auto& sprite = ring.add<SpriteRenderer>();
    sprite.sprite.name = "menu_ring";
    sprite.size = {2.6f, 2.6f};
    sprite.sortingOrder = -10;
    ring.add<CircleRotation>().speed = 0.5f;
}

/// The demonstration plane with its seven muzzles and the shot it fires.
PlayerMainMenu& addPlane(World& world) {
    GameObject& shot = world.createTemplate("PlayerBulletMainMenu");
    shot.setTag(tags::PlayerBullet);
    auto& shotSprite = shot.add<SpriteRenderer>();
    shotSprite.sprite.name = "bullet_fire";
    shotSprite.size = {0.16f, 0.32f};
    // The shots end below the title and the best score line, wherever the plane flies.
    shot.add<PlayerBulletMainMenu>().yRange = 1.9f;

    GameObject& plane = world.create("PlayerMainMenu");
    plane.transform().setPosition({0, -2.3f, 0});
    auto& sprite = plane.add<SpriteRenderer>();
    sprite.sprite = catalogues::planeSkins().skins[0].sprite;
    sprite.size = {1.1f, 1.1f};
    sprite.sortingOrder = 5;
    PlayerMainMenu& demo = plane.add<PlayerMainMenu>();
    demo.skinManager = &catalogues::planeSkins();
    demo.fireBullets = shot;
    struct Muzzle {
        Ref<GameObject> PlayerMainMenu::*field;
        const char* name;
        Vec2 at;
    };
    for (auto [field, name, at] : {Muzzle{&PlayerMainMenu::attackPoint02, "attackPoint02", {-0.12f, 0.5f}},
                                   {&PlayerMainMenu::attackPoint03, "attackPoint03", {0.12f, 0.5f}},
                                   {&PlayerMainMenu::attackPoint09, "attackPoint09", {-0.5f, 0.05f}},
                                   {&PlayerMainMenu::attackPoint10, "attackPoint10", {0.5f, 0.05f}},
                                   {&PlayerMainMenu::attackPoint11, "attackPoint11", {-0.3f, 0.3f}},
                                   {&PlayerMainMenu::attackPoint12, "attackPoint12", {0.3f, 0.3f}},
                                   {&PlayerMainMenu::attackPoint13, "attackPoint13", {0, 0.6f}}}) {
        GameObject& muzzle = world.create(name, &plane);
        muzzle.transform().setLocalPosition({at.x, at.y, 0});
        demo.*field = muzzle;
    }
    return demo;
}

void addSounds(World& world, MainMenuScript& menu) {
    GameObject& bank = world.create("Sounds");
    menu.clickSound = sound(world, bank, "click");
    AudioSource& music = sound(world, bank, "music_menu", true);
    music.volume = 0.6f;
    menu.BGM = music;
    menu.OpeningSound = sound(world, bank, "opening");
}

/// Coins, free coins, exit, the title, play and the close-all button; returns the free-coins button.
/// The top left corner belongs to the ads' own coin label.
Button& addHud(World& world, GameObject& root, MainMenuScript& menu) {
    Panel& pill = panel(world, root, "CoinsPill", {{0.5f, 1}, {20, -30}, {124, 36}}, {0, 0, 0, 0.5f});
    pill.cornerRadius = 18;
    widget<Image>(world, pill.object(), "CoinIcon", {{0, 0.5f}, {18, 0}, {24, 24}}).sprite.name = "icon_coin";
    Text& coins =
        label(world, pill.object(), "CoinsScoreDisplay", "00", {{0, 0.5f}, {76, 0}, {84, 30}}, 20, gold);
    coins.bold = true;
    menu.coinsScoreDisplay = coins.object();
    // What a coin multiplier just paid, under the balance it went into.
    Text& granted = label(world, root, "CoinsGranted", "", {{0.5f, 1}, {20, -62}, {120, 24}}, 18, gold);
    granted.bold = true;
    granted.object().setActive(false);
    menu.grantNotice = granted;
    Button& freeCoins = button(world, root, "RewardedAd", menu, "RewardedAd", "FREE COINS",
                               {{0, 1}, {72, -74}, {124, 32}}, buttonGold, 16);
    // Low on the right, beside LEADERBOARD: far from the top corner where a full-screen ad has
    // its own close button, so a second tap on that one never lands here.
    // Left out (made, hidden) where the game cannot end itself: a web page cannot close its tab.
    iconButton(world, root, "ExitGame", menu, "ExitGame", "icon_close", {{1, 0}, {-30, 160}, {44, 44}},
               buttonGrey)
        .object()
        .setActive(world.device().canQuit());

    label(world, root, "Title", "ZELVORA", {{0.5f, 1}, {0, -125}, {320, 60}}, 46, white).bold = true;
    bestScoreLine(world, root, {{0.5f, 1}, {0, -166}, {200, 24}}, 17);

    Panel& limit = panel(world, root, "AdsDailyLimitExceededPanel", {{0, 1}, {100, -112}, {170, 36}},
                         {0.6f, 0.12f, 0.1f, 1});
    label(world, limit.object(), "Message", "Limit reached", {{0.5f, 0.5f}, {0, 0}, {160, 30}}, 16);
    limit.object().setActive(false);
    menu.AdsDailyLimitExceededPanel = limit.object();

    Button& play = button(world, root, "PlayGame", menu, "PlayGame", "PLAY",
                          {{0.5f, 0.5f}, {0, 0}, {200, 60}}, buttonGreen);
    play.firstFocus = true; // the keyboard starts here, not on the corner buttons
    menu.playButton = play.object();
    // The day's run beside PLAY, and shown with it.
    Button& daily = button(world, play.object(), "Daily", menu, "Daily", "DAILY", {{1, 0.5f}, {8, 0}, {66, 60}},
                           buttonGold, 15);
    daily.pivot = {0, 0.5f};
    Button& close = button(world, root, "ClosePanels", menu, "SkinSettingsOffButton", "CLOSE",
                           {{0.5f, 0.5f}, {0, 115}, {140, 36}}, buttonGrey);
    close.object().setActive(false);
    menu.skinsSettingsOffButton = close.object();
    return freeCoins;
}

/// The question before quitting (hidden), over everything else; the keyboard starts on NO.
GameObject& addQuitQuestion(World& world, GameObject& root, MainMenuScript& menu) {
    Panel& p = panel(world, root, "QuitPanel", {{0.5f, 0.5f}, {0, 0}, {280, 170}}, {0.05f, 0.08f, 0.15f, 1});
    label(world, p.object(), "Question", "Quit Zelvora?", {{0.5f, 1}, {0, -44}, {250, 36}}, 26, white).bold =
        true;
    button(world, p.object(), "QuitGame", menu, "QuitGame", "YES", {{0.5f, 0}, {-66, 44}, {110, 46}},
           buttonGrey);
    button(world, p.object(), "CancelQuit", menu, "CancelQuit", "NO", {{0.5f, 0}, {66, 44}, {110, 46}},
           buttonGreen)
        .firstFocus = true;
    p.object().setActive(false);
    menu.quitQuestion = p.object();
    return p.object();
}

/// The row of panel buttons above the banner's room.
void addPanelButtons(World& world, GameObject& root, MainMenuScript& menu) {
    struct Entry {
        const char* operation;
        const char* icon;
        const char* caption;
    };
    float x = -96;
    for (auto [operation, icon, caption] : {Entry{"PlayerSkins", "icon_skins", "PLANES"},
                                            {"Maps", "icon_maps", "MAPS"},
                                            {"Settings", "icon_settings", "SETTINGS"},
                                            {"Shop", "icon_shop", "SHOP"}}) {
        Button& b = iconButton(world, root, operation, menu, operation, icon, {{0.5f, 0}, {x, 96}, {54, 54}});
        label(world, b.object(), "Caption", caption, {{0.5f, 0}, {0, -8}, {80, 14}}, 11);
        x += 64;
    }
}
} // namespace

void mainMenu(World& world, const GameSettings& settings) {
    addBackground(world);
    PlayerMainMenu& plane = addPlane(world);

    GameObject& root = canvas(world, "Main Menu");
    auto& menu = root.add<MainMenuScript>();
    menu.player = plane;
    auto& loader = root.add<LevelLoader>();
    auto& volume = root.add<VolumeSaveController>();
    auto& sw = root.add<SwitchHandler>();
    auto& links = root.add<Backfun>();
    auto& settingsPage = root.add<PlayerSettingsPanel>();
    links.makerPageUrl = settings.makerPageUrl;
    links.storePageUrl = settings.storePageUrl;
    links.privacyPolicyUrl = settings.privacyPolicyUrl;
    addSounds(world, menu);

    Button& freeCoins = addHud(world, root, menu);
    addPanelButtons(world, root, menu);
    // Made before the panels, so that an open panel is drawn over it.
    Button& leaderboard = addLeaderboardButton(world, root);
    // The banner, the ads' coin label and the rewarded ad in front of the free-coins grant. The
    // panels come after, so the full-screen ones cover the coin label in the corner.
    menuAds(world, root, settings, &freeCoins);
    addSidePanels(world, root, menu, volume, sw, links, settingsPage);
    // The name window's place when no page covers it: under the full-screen pages that follow.
    GameObject& underPages = world.create("UnderPages", &root);
    addShopPanel(world, root, menu);
    GameObject& settingsPageObject = addPlayerSettingsPage(world, root, settingsPage);
    addMenuOnlineWindows(world, root, menu, leaderboard, settings,
                         MenuPages{underPages, *menu.shopPanel, settingsPageObject});
    links.quitQuestion = addQuitQuestion(world, root, menu);
    addLoadingScreen(world, root, loader);
}

} // namespace zv::scenes
