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
    // Game backend.
    std::string backendUrl = "http://127.0.0.1:8631";
    std::string backendTitleId = "ZLV01";
    std::string backendSecretKey; ///< server-side key; never logged
    // Connectivity probe (an HTTP GET).
    std::string connectivityProbeUrl = "http://127.0.0.1:8631/ping";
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
