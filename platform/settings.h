#pragma once
// Configuration outside the scene data: ad unit identifiers, backend identifiers, addresses.
// Read from "settings.ini" in the data folder (lines "key = value", '#' starts a comment);
// every key has a default here, so the file may be missing or partial.

#include <string>

namespace zv {

struct Settings {
    // Ad network units (simulated network).
    std::string adUnitBanner = "zelvora-banner-main";
    std::string adUnitInterstitial = "zelvora-interstitial-main";
    std::string adUnitRewarded = "zelvora-rewarded-main";
    std::string adAppId = "zelvora-ads-app";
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
    std::string storePageUrl = "https://store.zelvora.example/details?id=com.zelvora.game&hl=en&gl=US";
    std::string makerPageUrl = "https://store.zelvora.example/developer?id=Zelvora+Studio";
    std::string otherGameUrl = "https://store.zelvora.example/details?id=com.zelvora.othergame&hl=en&gl=US";
    std::string privacyPolicyUrl = "https://zelvora.example/privacy";

    /// Loads `path` over the defaults; unknown keys and a missing file are not errors.
    /// Returns false (and leaves `error` set) when a line cannot be read.
    bool load(const std::string& path, std::string* error = nullptr);
};

} // namespace zv
