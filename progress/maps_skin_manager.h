#pragma once
// The map catalogue: the backgrounds in shop order with their prices. Like the plane skins it
// keeps the selection and the unlock flags in the store, under keys of its own.

#include "progress/catalogue_keys.h"
#include "progress/maps_skin.h"
#include "progress/prefs_keys.h"

#include <string_view>
#include <vector>

namespace zv {

class Preferences;

class MapsSkinManager {
public:
    static constexpr std::string_view Prefix = keys::MapsSkinPrefix; ///< unlock flags: "MapsSkin_2"
    static constexpr std::string_view SelectedSkin = keys::SelectedMapsSkin.name; ///< "SelectedMapsSkin"

    std::vector<MapsSkin> mapsSkins; ///< the catalogue; an item's index is its position

    /// Stores `mapsSkinIndex` as the selection (no range or unlock test).
    void SelectSkin(Preferences& store, int mapsSkinIndex) const { keys_.select(store, mapsSkinIndex); }
    /// The selected map, or nullptr when the stored index lies outside the catalogue.
    const MapsSkin* GetSelectedSkin(const Preferences& store) const;
    /// Stores the unlock flag of `mapsSkinIndex`.
    void Unlock(Preferences& store, int mapsSkinIndex) const { keys_.unlock(store, mapsSkinIndex); }
    /// Whether the flag of `mapsSkinIndex` is exactly 1.
    bool IsUnlocked(const Preferences& store, int mapsSkinIndex) const {
        return keys_.isUnlocked(store, mapsSkinIndex);
    }
    /// The key names this catalogue uses.
    const CatalogueKeys& keys() const { return keys_; }

private:
    CatalogueKeys keys_{Prefix, SelectedSkin};
};

} // namespace zv
