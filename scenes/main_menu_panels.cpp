// The main menu's panels: plane skins, maps and settings slide up from above the panel buttons
// (the demonstration plane moves up to make room); the shop panel covers the whole screen.
#include "menus/backfun.h"
#include "menus/main_menu_script.h"
#include "menus/player_settings_panel.h"
#include "menus/switch_handler.h"
#include "menus/switch_knob.h"
#include "menus/volume_save_controller.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/catalogues.h"
#include "progress/maps_shop_controller.h"
#include "progress/shop_contoller.h"
#include "progress/timed_notice.h"
#include "scenes/main_menu_parts.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_widgets.h"

#include <string_view>

namespace zv::scenes {

using namespace ui;

namespace {
/// A side panel standing on the panel buttons, `height` tall, with a title; hidden.
GameObject& sidePanel(World& world, GameObject& root, const char* name, const char* title, float height) {
    Panel& p = panel(world, root, name, {{0.5f, 0}, {0, 130 + height / 2}, {350, height}});
    label(world, p.object(), "Title", title, {{0.5f, 1}, {0, -12}, {200, 20}}, 15, gold).bold = true;
    p.object().setActive(false);
    return p.object();
}

void addSkinsPanel(World& world, GameObject& root, MainMenuScript& menu) {
    GameObject& p = sidePanel(world, root, "SkinsPanel", "PLANES", 156);
    TimedNotice& notice = addShopNotice(world, p, {0, 178});
    addSkinTiles(world, p, TileGrid{{35, -55}, {56, -67}, {54, 66}, 6}, notice);
    menu.skinsPanel = p;
}

void addMapsPanel(World& world, GameObject& root, MainMenuScript& menu) {
    GameObject& p = sidePanel(world, root, "MapsPanel", "MAPS", 204);
    TimedNotice& notice = addShopNotice(world, p, {0, 226});
    addMapTiles(world, p, TileGrid{{65, -68}, {110, -90}, {100, 88}, 3}, notice);
    menu.mapsPanel = p;
}

void addVolumePanel(World& world, GameObject& root, MainMenuScript& menu, VolumeSaveController& volume,
                    SwitchHandler& sw, Backfun& links, PlayerSettingsPanel& settingsPage) {
    // Rows a fingertip and a little apart: the volume, the lock and DONE, MORE SETTINGS, the links.
    GameObject& p = sidePanel(world, root, "VolumePanel", "SETTINGS", 214);
    label(world, p, "VolumeLabel", "VOLUME", {{0, 1}, {52, -46}, {80, 20}}, 14);
    Slider& slider = widget<Slider>(world, p, "VolumeSlider", {{0.5f, 1}, {20, -46}, {170, 14}});
    slider.minValue = 0;
    slider.maxValue = 1;
    slider.onValueChanged.push_back(Binding{Ref<Component>(volume), "VolumeSlider", 0, true});
    volume.volumeSlider = slider;
    volume.volumeTextUI = label(world, p, "VolumeText", "00", {{1, 1}, {-30, -46}, {40, 20}}, 16, gold);
    // DONE keeps the volume, then closes the panel as its own button in the row below would.
    button(world, p, "DoneButton", volume, "DoneButton", "DONE", {{1, 1}, {-52, -92}, {80, 30}}, buttonGreen)
        .bind(menu, "Settings");
    button(world, p, "MoreSettings", settingsPage, "OpenPlayerSettings", "MORE SETTINGS",
           {{0.5f, 1}, {0, -138}, {200, 30}}, buttonBlue, 15);

    // The switch: the track is the button, the knob's local x (47 or -47) its state; -47 locks
    // the slider. The knob is drawn mirrored, so the lock reads on with the knob on the right.
    label(world, p, "LockLabel", "LOCK", {{0, 1}, {52, -92}, {80, 20}}, 14);
    Button& track = button(world, p, "SwitchButton", sw, "OnSwitchButtonClicked", "",
                           {{0.5f, 1}, {-10, -92}, {130, 30}}, buttonGrey);
    Image& knob = widget<Image>(world, track.object(), "Knob", {{0.5f, 0.5f}, {-47, 0}, {40, 24}});
    knob.cornerRadius = 12;
    knob.color = white;
    knob.object().transform().setLocalPosition({47, 0, 0});
    knob.object().add<SwitchKnob>().mirrored = true;
    sw.switchBtn = knob.object();

    // The links in one row across the panel, each as wide as its caption needs with room at
    // both ends. QUIT stays out where the game cannot end itself (a web page): it is made all the
    // same, hidden, so that every front end's scene holds the same objects.
    struct Link {
        const char* operation;
        const char* caption;
        float width;
    };
    const bool canQuit = world.device().canQuit();
    float left = canQuit ? -166 : -136;
    for (auto [operation, caption, width] : {Link{"moregames", "MORE GAMES", 118},
                                             {"rategames", "RATE", 56},
                                             {"privacy", "PRIVACY", 82},
                                             {"exitgame", "QUIT", 56}}) {
        Button& link = button(world, p, operation, links, operation, caption,
                              {{0.5f, 0}, {left + width / 2, 30}, {width, 30}}, buttonBlue, 14);
        left += width + 8;
        if (std::string_view(operation) == "exitgame") link.object().setActive(canQuit);
    }
    menu.volumePanel = p;
}
} // namespace

void addSidePanels(World& world, GameObject& root, MainMenuScript& menu, VolumeSaveController& volume,
                   SwitchHandler& sw, Backfun& links, PlayerSettingsPanel& settingsPage) {
    addSkinsPanel(world, root, menu);
    addMapsPanel(world, root, menu);
    addVolumePanel(world, root, menu, volume, sw, links, settingsPage);
}

void addShopPanel(World& world, GameObject& root, MainMenuScript& menu) {
    Panel& p = panel(world, root, "ShopPanel", {{0.5f, 0.5f}, {0, 0}, {360, 640}}, {0.03f, 0.05f, 0.1f, 1});
    p.cornerRadius = 0;
    iconButton(world, p.object(), "ShopCrossButton", menu, "ShopCrossButton", "icon_cross",
               {{0, 1}, {32, -35}, {46, 46}}, buttonGrey);
    label(world, p.object(), "Title", "SHOP", {{0.5f, 1}, {-20, -35}, {120, 40}}, 30).bold = true;
    addShopContent(world, p.object());
    p.object().setActive(false);
    menu.shopPanel = p.object();
}

} // namespace zv::scenes
