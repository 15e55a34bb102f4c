// Catalogue tiles and the shop's content. A tile is a button (press: select when owned) with the
// item's picture on the same object, a state label and a buy button whose caption is the price.
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/catalogue.h"
#include "progress/catalogues.h"
#include "progress/maps_shop_controller.h"
#include "progress/maps_skin_shop_item.h"
#include "progress/shop_contoller.h"
#include "progress/skin_shop_item.h"
#include "progress/timed_notice.h"
#include "scenes/menu_parts.h"
#include "scenes/menu_widgets.h"

#include <string>

namespace zv::scenes {

using namespace ui;

namespace {
constexpr Color tileColor{0.13f, 0.2f, 0.34f, 1};

/// The tile's face, picture, state label and buy button; `T` is the tile component. The buy button
/// and the state label (one shows at a time) sit in the tile's lower part, a fingertip tall, the
/// picture above them. While the item is not owned the buy button is the tile's one control.
template <class T>
T& tile(World& world, GameObject& parent, const std::string& name, Place at, TimedNotice& notice) {
    constexpr float lower = 44;  ///< the buy button's touch area, from the tile's bottom
    constexpr float top = 34;    ///< where the picture begins, from the tile's bottom
    GameObject& o = world.create(name, &parent);
    Button& face = o.add<Button>();
    face.anchor = at.anchor;
    face.offset = at.offset;
    face.size = at.size;
    face.color = tileColor;
    const float side = std::min(at.size.x - 10, at.size.y - top - 2);
    Image& picture = o.add<Image>();
    picture.anchor = at.anchor;
    picture.offset = at.offset + Vec2{0, top / 2};
    picture.size = {side, side};
    T& item = o.add<T>();
    face.bind(item, "OnSkinPressed");

    Button& buy = button(world, o, "Buy", item, "OnBuyButtonPressed", "",
                         {{0.5f, 0}, {0, lower / 2}, {at.size.x - 6, 24}}, buttonGold);
    item.buyButton = buy;
    item.costText = label(world, buy.object(), "Cost", "", {{0.5f, 0.5f}, {0, 0}, buy.size}, 13);
    item.costText->bold = true;
    item.stateText = label(world, o, "State", "", {{0.5f, 0}, {0, lower / 2}, {at.size.x, 20}}, 11, gold);
    item.notice = notice;
    return item;
}

void heading(World& world, GameObject& parent, const char* name, const char* text, float y) {
    // Spans 50 to 170 from the left, leaving room for the picture of the selected item, which ends
    // at 41.
    Text& t = label(world, parent, name, text, {{0, 1}, {110, y}, {120, 26}}, 20, gold);
    t.bold = true;
    t.align = TextAlign::Left;
}

Place cell(const TileGrid& grid, int i) {
    // Fills row by row, left to right. With 6 columns and the plane grid, item 7 falls in column
    // 1, row 1, at 40 + 56 = 96 and -152 - 82 = -234. `columns` must not be zero.
    const int column = i % grid.columns, row = i / grid.columns;
    return Place{{0, 1}, grid.first + Vec2{grid.step.x * float(column), grid.step.y * float(row)}, grid.size};
}
} // namespace

void addSkinTiles(World& world, GameObject& parent, TileGrid grid, TimedNotice& notice) {
    const SkinManager& catalogue = catalogues::planeSkins();
    // The position in the catalogue serves as tile name, grid cell and item index alike, so the
    // tiles follow the catalogue's order. An empty catalogue gives no tiles.
    for (int i = 0; i < int(catalogue.skins.size()); ++i) {
        auto& item = tile<SkinShopItem>(world, parent, "SkinTile" + std::to_string(i), cell(grid, i), notice);
        item.skinManager = &catalogue;
        item.skinIndex = i;
    }
}

void addMapTiles(World& world, GameObject& parent, TileGrid grid, TimedNotice& notice) {
    const MapsSkinManager& catalogue = catalogues::maps();
    for (int i = 0; i < int(catalogue.mapsSkins.size()); ++i) {
        auto& item =
            tile<MapsSkinShopItem>(world, parent, "MapTile" + std::to_string(i), cell(grid, i), notice);
        item.mapsSkinManager = &catalogue;
        item.mapsSkinIndex = i;
    }
}

TimedNotice& addShopNotice(World& world, GameObject& parent, Vec2 offset) {
    // The component lives on a holder beside the panel, not on the panel, so hiding the panel does
    // not deactivate the object that has to show it again.
    GameObject& holder = world.create("ShopNoticeHolder", &parent);
    TimedNotice& notice = holder.add<TimedNotice>();
    Panel& p = panel(world, parent, "ShopNotice", {{0.5f, 0}, offset, {320, 40}}, {0.55f, 0.1f, 0.1f, 1});
    notice.panel = p.object();
    notice.label = label(world, p.object(), "Message", "", {{0.5f, 0.5f}, {0, 0}, {310, 36}}, 16);
    p.object().setActive(false);
    return notice;
}

void addShopContent(World& world, GameObject& parent) {
    // Made first because both sets of tiles need it.
    TimedNotice& notice = addShopNotice(world, parent, {0, 175});

    // The balance at the top right, from the plane controller.
    auto& skins = world.create("ShopContoller", &parent).add<ShopContoller>();
    skins.skinManager = &catalogues::planeSkins();
    widget<Image>(world, parent, "CoinIcon", {{1, 1}, {-110, -35}, {26, 26}}).sprite.name = "icon_coin";
    skins.coinsText = label(world, parent, "CoinsText", "0", {{1, 1}, {-52, -35}, {90, 30}}, 22, gold);
    skins.coinsText->align = TextAlign::Left;

    heading(world, parent, "PlanesTitle", "PLANES", -92);
    label(world, parent, "PlanesHint", "tap an owned plane to fly it", {{1, 1}, {-100, -92}, {190, 20}}, 12);
    skins.selectedSkin = widget<Image>(world, parent, "SelectedSkin", {{0, 1}, {24, -92}, {34, 34}});
    // Two rows of six fit: the second ends at -273, just above the maps heading. A thirteenth
    // plane would start a third row centred at -316, on top of the maps section.
    addSkinTiles(world, parent, TileGrid{{40, -152}, {56, -82}, {54, 78}, 6}, notice);

    auto& maps = world.create("MapsShopController", &parent).add<MapsShopController>();
    maps.mapsSkinManager = &catalogues::maps();
    heading(world, parent, "MapsTitle", "MAPS", -290);
    widget<Image>(world, parent, "MapsCoinIcon", {{1, 1}, {-96, -290}, {18, 18}}).sprite.name = "icon_coin";
    maps.coinsText = label(world, parent, "MapsCoinsText", "0", {{1, 1}, {-44, -290}, {80, 20}}, 14, gold);
    maps.coinsText->align = TextAlign::Left;
    maps.mapsSelectedSkin = widget<Image>(world, parent, "MapsSelectedSkin", {{0, 1}, {24, -290}, {34, 34}});
    // Same grid as the planes, lower down. A third row, from the thirteenth map on, would reach
    // the play button on a 640-unit canvas.
    addMapTiles(world, parent, TileGrid{{40, -350}, {56, -82}, {54, 78}, 6}, notice);

    // Captioned PLAY but bound to `LoadMenu` of the plane controller, which decides what the press
    // does.
    button(world, parent, "LoadMenu", skins, "LoadMenu", "PLAY", {{0.5f, 0}, {0, 100}, {180, 52}},
           buttonGreen);
}

} // namespace zv::scenes
