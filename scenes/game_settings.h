#pragma once
// The game's configuration outside the scene data: ad unit identifiers, backend identifiers and
// the addresses the buttons open. The front ends read it from "settings.ini" in the data folder and
// hand it to the scene builders, which copy what each component needs into its fields.

#include "ads/ad_units.h"

#include <string>

namespace zv::scenes {

struct GameSettings {
    // Ad network units (simulated network).
    std::string adUnitBanner = ads::defaultBannerUnit;             ///< banner placement
    std::string adUnitInterstitial = ads::defaultInterstitialUnit; ///< interstitial placement
    std::string adUnitRewarded = ads::defaultRewardedUnit;         ///< rewarded placement
    std::string adFillRate = "1";   ///< share of ad loads that fill, 0 to 1 (simulated network)
    std::string adFailure = "none"; ///< none, no-fill, network-error, empty-answer or present-error
    // Game backend. With no address the game runs the service itself, on a loopback port with its
    // database in the data folder.
    std::string backendUrl;                ///< "http://host:port"; empty: the game's own service
    std::string backendTitleId = "ZELVO";  ///< names the game in every request
    std::string recoveryTitleId = "ZLVRC"; ///< carried only by the account-recovery request
    // Connectivity probe (an HTTP GET) before the leaderboard opens.
    std::string connectivityProbeUrl; ///< empty: the backend's own health endpoint
    // Links opened by buttons.
    std::string storePageUrl =
        "https://store.zelvora.example/details?id=com.zelvora.game&hl=en&gl=US";            ///< rate button
    std::string makerPageUrl = "https://store.zelvora.example/developer?id=Zelvora+Studio"; ///< more games
    std::string privacyPolicyUrl = "https://zelvora.example/privacy";                 ///< privacy policy
};

} // namespace zv::scenes
