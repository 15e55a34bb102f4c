#pragma once
// The main menu's background: always the map selected right now, so a choice in the maps panel
// shows behind the menu at once.

#include "platform/component.h"

namespace zv {

class MapsSkinManager;

class BGMainMenu final : public ComponentOf<BGMainMenu> {
public:
    const MapsSkinManager* mapsSkinManager = nullptr; ///< the map catalogue

    /// Puts the selected map's material on this object's mesh renderer.
    void update() override;
};

} // namespace zv
