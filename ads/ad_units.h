#pragma once
// The ad units the placements use when the game's settings name no other.

namespace zv::ads {

inline constexpr const char* defaultBannerUnit = "zelvora-banner-main";
inline constexpr const char* defaultInterstitialUnit = "zelvora-interstitial-main";
inline constexpr const char* defaultRewardedUnit = "zelvora-rewarded-main";

} // namespace zv::ads
