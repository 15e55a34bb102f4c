// The shop screen's controllers, its own buttons and the money label.
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/catalogue.h"
#include "progress/maps_shop_controller.h"
#include "progress/prefs_keys.h"
#include "progress/shop_contoller.h"
#include "progress/shop_price.h"
#include "progress/shop_scene.h"
#include "progress/value_handler.h"

#include <cstdio>
#include <string>

namespace zv {

namespace {
// The key table holds views while the store is asked with a string, so one string is built on
// first use and shared by the per-frame updates below.
const std::string& coinsKey() {
    static const std::string key{keys::Coins.name};
    return key;
}

void showBalance(Text& label, int coins) {
    // Most frames the balance is unchanged: compare before writing.
    char digits[16];
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 are
    // enough.
    std::snprintf(digits, sizeof digits, "%d", coins);
    if (label.text != digits) label.text = digits;
}
} // namespace

void ShopContoller::update() {
    showBalance(*coinsText, prefs().getInt(coinsKey()));
    // A stored index outside the catalogue gives nullptr, and the preview then keeps the sprite it
    // had.
    if (const Skin* skin = skinManager->GetSelectedSkin(prefs())) selectedSkin->sprite = skin->sprite;
}

void ShopContoller::LoadMenu() { world().loadScene("Level"); }

Operations ShopContoller::operations() const {
    static const Operation ops[] = {ZV_OP(ShopContoller, LoadMenu)};
    return ops;
}

void MapsShopController::update() {
    showBalance(*coinsText, prefs().getInt(coinsKey()));
    // The assignment replaces the whole material, so it runs only when the texture differs; on
    // other frames the preview's own state is left alone.
    if (const MapsSkin* map = mapsSkinManager->GetSelectedSkin(prefs())) {
        // Keep the offset the preview has; only the picture follows the selection.
        if (mapsSelectedSkin->material.texture != map->material.texture)
            mapsSelectedSkin->material = map->material;
    }
}

void MapsShopController::LoadMenu() { world().loadScene("Level"); }

Operations MapsShopController::operations() const {
    static const Operation ops[] = {ZV_OP(MapsShopController, LoadMenu)};
    return ops;
}

void ShopScene::MainMenuButton() {
    clickSound->play();
    world().loadScene("Main Menu");
}

void ShopScene::RewardedAd() {
    static const std::string gemsKey{keys::Gems.name};
    prefs().setInt(gemsKey, prefs().getInt(gemsKey) + 1);
}

Operations ShopScene::operations() const {
    static const Operation ops[] = {ZV_OP(ShopScene, MainMenuButton), ZV_OP(ShopScene, RewardedAd)};
    return ops;
}

// This money is a field of the component, apart from the stored coin balance. Nine clicks take it
// from 100 to 1000, where the label turns to "Money: 1K".
void ValueHandler::start() {
    money = 100;
    clickValue = 100;
}

// The scale must be refreshed before the label is written, since the label prints the scaled
// value: 1600 becomes 1.6 and then "Money: 2K".
void ValueHandler::update() {
    CashConverter();
    moneyText->text = ShopPrice::moneyLabel(money, moneyConverter);
}

void ValueHandler::CashConverter() { moneyConverter = ShopPrice::scaleMoney(money, moneyConverter); }

void ValueHandler::ClickButton() { money += clickValue; }

Operations ValueHandler::operations() const {
    static const Operation ops[] = {ZV_OP(ValueHandler, CashConverter), ZV_OP(ValueHandler, ClickButton)};
    return ops;
}

} // namespace zv
