/*
 * Checks the counter afresh on each call and only reads it: with the default limit of 5, a stored
 * 4 passes the call to the rewarded ad manager and a stored 5 drops it.
 */
#include "ads/rewarded_ad_gate.h"

#include "ads/rewarded_ad_manager.h"
#include "platform/prefs.h"
#include "progress/prefs_keys.h"

namespace zv {

void RewardedAdGate::ShowRewardAdWithinLimit() {
    static const std::string limitKey{keys::AdsLimit.name};
    if (prefs().getInt(limitKey, keys::AdsLimit.fallback) < limit) rewardedAdManager->ShowRewardAd();
}

void RewardedAdGate::fields(FieldVisitor& v) { v("rewardedAdManager", rewardedAdManager)("limit", limit); }

Operations RewardedAdGate::operations() const {
    static const Operation ops[] = {ZV_OP(RewardedAdGate, ShowRewardAdWithinLimit)};
    return ops;
}

} // namespace zv
