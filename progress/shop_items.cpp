// Shop tiles of both catalogues. What differs between a plane tile and a map tile is only where
// its catalogue, index and item live and how its picture is dressed (a sprite or a material):
// the `Tile` table below; every rule is written once.
#include "platform/log.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/widgets.h"
#include "progress/maps_skin_shop_item.h"
#include "progress/prefs_keys.h"
#include "progress/shop_price.h"
#include "progress/skin_shop_item.h"
#include "progress/timed_notice.h"

#include <string>

namespace zv {

namespace {

// Left undefined on purpose of the two specialisations below: the shared rules compile only for a
// tile type that has its own.
template <class T> struct Tile;
template <> struct Tile<SkinShopItem> {
    static const SkinManager& catalogue(const SkinShopItem& t) { return *t.skinManager; }
    static int index(const SkinShopItem& t) { return t.skinIndex; }
    static int cost(const SkinShopItem& t) { return t.skin.cost; }
    // Copies the record into the tile, so cost and picture are read from the copy afterwards. The
    // index is not checked here and must lie inside the catalogue.
    static void take(SkinShopItem& t) { t.skin = t.skinManager->skins[size_t(t.skinIndex)]; }
    static void dress(SkinShopItem& t, Image& image) { image.sprite = t.skin.sprite; }
};
template <> struct Tile<MapsSkinShopItem> {
    static const MapsSkinManager& catalogue(const MapsSkinShopItem& t) { return *t.mapsSkinManager; }
    static int index(const MapsSkinShopItem& t) { return t.mapsSkinIndex; }
    static int cost(const MapsSkinShopItem& t) { return t.mapsSkin.cost; }
    static void take(MapsSkinShopItem& t) {
        t.mapsSkin = t.mapsSkinManager->mapsSkins[size_t(t.mapsSkinIndex)];
    }
    static void dress(MapsSkinShopItem& t, Image& image) { image.material = t.mapsSkin.material; }
};

/// Whether the player has the tile's item: bought, or free (the default plane and map are owned
/// from the first start).
template <class T> bool owned(T& tile) {
    using Of = Tile<T>;
    // A cost of 0 settles the answer without reading the store, so a free item needs no unlock
    // flag.
    return Of::cost(tile) == 0 || Of::catalogue(tile).IsUnlocked(tile.prefs(), Of::index(tile));
}

template <class T> void fill(T& tile) {
    using Of = Tile<T>;
    Of::take(tile);
    if (Image* image = tile.object().template get<Image>()) Of::dress(tile, *image);
    // Pressing the tile selects what the player owns; until then its buy button is the one
    // control on it, and takes the finger anywhere on the tile's lower part.
    Button* face = tile.object().template get<Button>();
    if (owned(tile)) {
        tile.buyButton->object().setActive(false);
        if (face) face->interactable = true;
        return;
    }
    if (face) face->interactable = false;
    tile.buyButton->object().setActive(true);
    tile.CashConverter();
    tile.costText->text = ShopPrice::label(Of::cost(tile), tile.coinsValueConverter);
}

template <class T> void showState(T& tile) {
    if (!tile.stateText) return;
    using Of = Tile<T>;
    const auto& catalogue = Of::catalogue(tile);
    const char* state = "";
    // The selection is compared only for an owned item, so a locked one shows an empty label even
    // if the stored selection names it. The text is written only when it changes.
    if (owned(tile)) state = catalogue.keys().selected(tile.prefs()) == Of::index(tile) ? "IN USE" : "OWNED";
    if (tile.stateText->text != state) tile.stateText->text = state;
}

// A press on a locked tile does nothing; buying goes through the buy button alone.
template <class T> void press(T& tile) {
    using Of = Tile<T>;
    if (owned(tile)) Of::catalogue(tile).SelectSkin(tile.prefs(), Of::index(tile));
}

template <class T> void buy(T& tile) {
    using Of = Tile<T>;
    static const std::string coinsKey{keys::Coins.name};
    const auto& catalogue = Of::catalogue(tile);
    const int index = Of::index(tile);
    const int cost = Of::cost(tile);
    const int balance = tile.prefs().getInt(coinsKey, 0);
    const bool has = owned(tile);
    if (balance < cost || has) {
        tile.log().debug("Not enough coins!");
        if (tile.notice)
            tile.notice->show(has ? std::string("You own this one already")
                                  : "Not enough coins: " + std::to_string(int64_t(cost) - balance) + " more");
        return;
    }
    tile.prefs().setInt(coinsKey, balance - cost);
    catalogue.Unlock(tile.prefs(), index);
    tile.buyButton->object().setActive(false);
    if (Button* face = tile.object().template get<Button>()) face->interactable = true;
    catalogue.SelectSkin(tile.prefs(), index);
}

// Each tile type gets its own instance of this table, with its handlers listed under the names
// they are called by.
template <class T> Operations tileOperations() {
    static const Operation ops[] = {makeOperation<&T::OnSkinPressed>("OnSkinPressed"),
                                    makeOperation<&T::OnBuyButtonPressed>("OnBuyButtonPressed"),
                                    makeOperation<&T::CashConverter>("CashConverter")};
    return ops;
}

} // namespace

void SkinShopItem::awake() { Tile<SkinShopItem>::take(*this); }
void SkinShopItem::start() { fill(*this); }
void SkinShopItem::update() { showState(*this); }
void SkinShopItem::CashConverter() {
    coinsValueConverter = ShopPrice::convert(skin.cost, coinsValueConverter);
}
void SkinShopItem::OnSkinPressed() { press(*this); }
void SkinShopItem::OnBuyButtonPressed() { buy(*this); }
Operations SkinShopItem::operations() const { return tileOperations<SkinShopItem>(); }

void MapsSkinShopItem::awake() { Tile<MapsSkinShopItem>::take(*this); }
void MapsSkinShopItem::start() { fill(*this); }
void MapsSkinShopItem::update() { showState(*this); }
void MapsSkinShopItem::CashConverter() {
    coinsValueConverter = ShopPrice::convert(mapsSkin.cost, coinsValueConverter);
}
void MapsSkinShopItem::OnSkinPressed() { press(*this); }
void MapsSkinShopItem::OnBuyButtonPressed() { buy(*this); }
Operations MapsSkinShopItem::operations() const { return tileOperations<MapsSkinShopItem>(); }

} // namespace zv
