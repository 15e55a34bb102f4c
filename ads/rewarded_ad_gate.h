#pragma once
// Puts the rewarded ad behind the "AdsLimit" counter that the menu's free-coins control and the
// level's coin multiplier share: a control bound to it shows the ad only while they would grant.
// Bind it before the control's own grant, which rewrites the counter.

#include "platform/component.h"

namespace zv {

class RewardedAdManager;

class RewardedAdGate final : public ComponentOf<RewardedAdGate> {
public:
    Ref<RewardedAdManager> rewardedAdManager; ///< the scene's rewarded ad
    int limit = 5;                            ///< refused once "AdsLimit" reaches this

    /// Shows the rewarded ad when "AdsLimit" is below `limit`; does nothing otherwise.
    void ShowRewardAdWithinLimit();
    void fields(FieldVisitor& v) override;
    Operations operations() const override;
};

} // namespace zv
