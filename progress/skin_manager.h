#pragma once
// The plane-skin catalogue: the looks in shop order with their prices. It holds no player state;
// the selection and the unlock flags live in the store under the keys it builds.

#include "progress/catalogue_keys.h"
#include "progress/prefs_keys.h"
#include "progress/skin.h"

#include <string_view>
#include <vector>

namespace zv {

class Preferences;

class SkinManager {
public:
    static constexpr std::string_view Prefix = keys::SkinPrefix;              ///< unlock flags: "Skin_3"
    static constexpr std::string_view SelectedSkin = keys::SelectedSkin.name; ///< "SelectedSkin"

    std::vector<Skin> skins; ///< the catalogue; an item's index is its position

    /// Stores `skinIndex` as the selection (no range or unlock test).
    void SelectSkin(Preferences& store, int skinIndex) const { keys_.select(store, skinIndex); }
    /// The selected skin, or nullptr when the stored index lies outside the catalogue.
    const Skin* GetSelectedSkin(const Preferences& store) const;
    /// Stores the unlock flag of `skinIndex`.
    void Unlock(Preferences& store, int skinIndex) const { keys_.unlock(store, skinIndex); }
    /// Whether the flag of `skinIndex` is exactly 1.
    bool IsUnlocked(const Preferences& store, int skinIndex) const {
        return keys_.isUnlocked(store, skinIndex);
    }
    /// The key names this catalogue uses.
    const CatalogueKeys& keys() const { return keys_; }

private:
    CatalogueKeys keys_{Prefix, SelectedSkin};
};

} // namespace zv
