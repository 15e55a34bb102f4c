#pragma once
// The two cosmetics catalogues, plane skins and maps: the items in shop order with their prices.
// A catalogue holds no player state; the selection and the unlock flags live in the store under
// keys of its own (so the two never share a key). Both are one template, `Catalogue`, and differ
// only in their item record and the names below:
//
//   class            item       list         unlock flags    selection key
//   SkinManager      Skin       skins        "Skin_3"        "SelectedSkin"
//   MapsSkinManager  MapsSkin   mapsSkins    "MapsSkin_2"    "SelectedMapsSkin"

#include "platform/fields.h"
#include "platform/render.h"
#include "progress/catalogue_keys.h"
#include "progress/prefs_keys.h"

#include <string_view>
#include <vector>

namespace zv {

class Preferences;

/// A plane skin: its price and the sprite the aircraft wears.
struct Skin {
    int cost = 0;  ///< price in coins
    Sprite sprite; ///< the plane's look
    /// Declared for whoever walks a component that holds the record.
    void fields(FieldVisitor& v) { v("cost", cost)("sprite", sprite); }
};

/// A map: its price, a picture of it and the background material it shows.
struct MapsSkin {
    int cost = 0;      ///< price in coins
    Sprite sprite;     ///< a picture of the map; nothing reads it
    Material material; ///< the background shown for this map
    /// Declared for whoever walks a component that holds the record.
    void fields(FieldVisitor& v) { v("cost", cost)("sprite", sprite)("material", material); }
};

/// The rules both catalogues share. `Self` names its store keys (`Prefix`, `SelectedSkin`) and the
/// member that holds its items (`list`).
template <class Self, class Item> class Catalogue {
public:
    /// Stores `index` as the selection (no range or unlock test).
    void SelectSkin(Preferences& store, int index) const { keys_.select(store, index); }
    /// The selected item, or nullptr when the stored index lies outside the catalogue.
    const Item* GetSelectedSkin(const Preferences& store) const {
        const std::vector<Item>& items = static_cast<const Self&>(*this).*Self::list;
        const int index = keys_.selected(store);
        if (index < 0 || index >= int(items.size())) return nullptr;
        return &items[size_t(index)];
    }
    /// Stores the unlock flag of `index`.
    void Unlock(Preferences& store, int index) const { keys_.unlock(store, index); }
    /// Whether the flag of `index` is exactly 1.
    bool IsUnlocked(const Preferences& store, int index) const { return keys_.isUnlocked(store, index); }
    /// The key names this catalogue uses.
    const CatalogueKeys& keys() const { return keys_; }

private:
    CatalogueKeys keys_{Self::Prefix, Self::SelectedSkin};
};

/// The plane-skin catalogue.
class SkinManager : public Catalogue<SkinManager, Skin> {
public:
    static constexpr std::string_view Prefix = keys::SkinPrefix;              ///< unlock flags: "Skin_3"
    static constexpr std::string_view SelectedSkin = keys::SelectedSkin.name; ///< "SelectedSkin"

    std::vector<Skin> skins; ///< the catalogue; an item's index is its position
    static constexpr auto list = &SkinManager::skins;
};

/// The map catalogue.
class MapsSkinManager : public Catalogue<MapsSkinManager, MapsSkin> {
public:
    static constexpr std::string_view Prefix = keys::MapsSkinPrefix; ///< unlock flags: "MapsSkin_2"
    static constexpr std::string_view SelectedSkin = keys::SelectedMapsSkin.name; ///< "SelectedMapsSkin"

    std::vector<MapsSkin> mapsSkins; ///< the catalogue; an item's index is its position
    static constexpr auto list = &MapsSkinManager::mapsSkins;
};

} // namespace zv
