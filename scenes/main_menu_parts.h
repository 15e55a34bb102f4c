#pragma once
// The main menu's panels, built by main_menu_panels.cpp for main_menu.cpp.

namespace zv {
class World;
class GameObject;
class MainMenuScript;
class VolumeSaveController;
class SwitchHandler;
class Backfun;
class PlayerSettingsPanel;
} // namespace zv

namespace zv::scenes {

/// The skins, maps and volume panels (hidden), given to `menu`; the volume panel's slider, label
/// and switch go to `volume` and `sw`, its link buttons call `links`, MORE SETTINGS opens
/// `settingsPage`.
void addSidePanels(World& world, GameObject& root, MainMenuScript& menu, VolumeSaveController& volume,
                   SwitchHandler& sw, Backfun& links, PlayerSettingsPanel& settingsPage);
/// The settings page over the whole menu (hidden), given to `panel`.
GameObject& addPlayerSettingsPage(World& world, GameObject& root, PlayerSettingsPanel& panel);
/// The shop panel (hidden): both catalogues and the cross button.
void addShopPanel(World& world, GameObject& root, MainMenuScript& menu);

} // namespace zv::scenes
