/*
 * Mirrors the stored coin balance into a label: start reads it and writes the text once, then
 * update polls the preference each frame.
 */
#include "ads/my_game_manager.h"

#include "ads/banner_ad_manager.h"
#include "platform/prefs.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/prefs_keys.h"

#include <string>

namespace zv {

namespace {
const std::string coinsKey{keys::Coins.name};
}

void MyGameManager::start() {
    bannerAdManager = world().findObjectOfType<BannerAdManager>();
    PlayerCoins = prefs().getInt(coinsKey, keys::Coins.fallback);
    // When the banner manager has not started yet it has no view, and this does nothing.
    bannerAdManager->ShowBanner();
    PlayerCoinsDisplay->text = ": " + std::to_string(PlayerCoins);
}

void MyGameManager::update() {
    const int coins = prefs().getInt(coinsKey, keys::Coins.fallback);
    // PlayerCoins holds the number last drawn, so an unchanged balance costs one read and no new
    // string; a change from 500 to 10500 sets the label to ": 10500".
    if (coins == PlayerCoins) return;
    PlayerCoins = coins;
    PlayerCoinsDisplay->text = ": " + std::to_string(PlayerCoins);
}

void MyGameManager::fields(FieldVisitor& v) {
    v("PlayerCoins", PlayerCoins)("PlayerCoinsDisplay", PlayerCoinsDisplay)("bannerAdManager",
                                                                            bannerAdManager);
}

} // namespace zv
