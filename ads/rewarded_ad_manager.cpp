/*
 * Keeps a rewarded ad loaded and pays coins into the preferences when the network reports a
 * reward. A successful load stores the handle and attaches the events, and the close event
 * requests the next ad. The payment travels through a separate callback handed over at show time,
 * so closing an ad pays nothing by itself. A failed load is logged and leaves the handle as it
 * was.
 */
#include "ads/rewarded_ad_manager.h"

#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "progress/prefs_keys.h"

namespace zv {

void RewardedAdManager::start() {
    device().ads().initialize(*this, [this] { log().debug("Local ad network initialized."); });
    RequestRewardedAd();
}

void RewardedAdManager::RequestRewardedAd() {
    device().ads().loadRewarded(*this, adUnitId, AdRequest{},
                                [this](AdHandle ad, const AdError* error) { OnRewardedAdLoaded(ad, error); });
}

void RewardedAdManager::OnRewardedAdLoaded(AdHandle ad, const AdError* error) {
    // An answer with neither an ad nor an error is a failure too, not a loaded ad.
    if (error || !ad) {
        log().error("Failed to load rewarded ad: " + (error ? error->message : std::string()));
        return;
    }
    rewardedAd = ad;
    log().debug("Rewarded ad loaded successfully.");
    device().ads().setEvents(
        ad, FullScreenEvents{
                [this] { log().debug("Rewarded ad is opened."); },
                [this] {
                    log().debug("Rewarded ad is closed.");
                    RequestRewardedAd();
                },
                [this](const AdError& e) { log().error("Rewarded ad failed to present: " + e.message); },
            });
}

void RewardedAdManager::ShowRewardAd() {
    // Tested before the handle, so an ad that is already loaded is not shown offline either.
    if (!device().internetReachable()) {
        log().debug("InternetNotConnected");
        return;
    }
    if (!rewardedAd) {
        log().debug("Rewarded ad is not loaded yet.");
        return;
    }
    log().debug("Showing rewarded ad...");
    device().ads().showRewarded(rewardedAd, [this] { GiveReward(); });
}

void RewardedAdManager::GiveReward() {
    static const std::string coinsKey{keys::Coins.name};
    // The sum starts from the key's fallback when no coins are stored yet. A balance of 2500
    // becomes 12500, whatever rewardAmount is set to.
    prefs().setInt(coinsKey, prefs().getInt(coinsKey, keys::Coins.fallback) + coinsPerReward);
    log().debug("Player rewarded! Current Currency: " + std::to_string(rewardAmount));
}

void RewardedAdManager::fields(FieldVisitor& v) { v("adUnitId", adUnitId)("rewardAmount", rewardAmount); }

Operations RewardedAdManager::operations() const {
    static const Operation ops[] = {ZV_OP(RewardedAdManager, ShowRewardAd),
                                    ZV_OP(RewardedAdManager, GiveReward)};
    return ops;
}

} // namespace zv
