#pragma once
// The rewarded ad that grants coins. It loads one ad at start and a new one each time a shown one
// closes; `rewardedAd` keeps the shown ad until the new one replaces it.

#include "ads/ad_units.h"
#include "platform/ad_network.h"
#include "platform/component.h"

#include <string>

namespace zv {

class RewardedAdManager final : public ComponentOf<RewardedAdManager> {
public:
    /// Coins a watched ad adds to "Coins" (the log line reports `rewardAmount` instead).
    static constexpr int coinsPerReward = 10000;

    AdHandle rewardedAd;                             ///< the loaded ad; empty until one loads
    std::string adUnitId = ads::defaultRewardedUnit; ///< the rewarded ad's unit
    int rewardAmount = 1000;                         ///< only reported in the reward's log line

    /// Starts the ad network client and, without waiting for it, requests a rewarded ad.
    void start() override;
    /// Shows the loaded ad when the network is reachable; its reward calls `GiveReward`.
    void ShowRewardAd();
    /// Adds the reward to "Coins".
    void GiveReward();
    void fields(FieldVisitor& v) override;
    Operations operations() const override;

private:
    void RequestRewardedAd();
    void OnRewardedAdLoaded(AdHandle ad, const AdError* error);
};

} // namespace zv
