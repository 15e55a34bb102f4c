#pragma once
// The full-screen interstitial. It keeps one ad ready: loaded once the client is initialised, and
// again each time a shown one is closed. A load that fails is not retried, nor is an ad that failed
// to present replaced.

#include "ads/ad_units.h"
#include "platform/ad_network.h"
#include "platform/component.h"

#include <string>

namespace zv {

class InterstitialAdManager final : public ComponentOf<InterstitialAdManager> {
public:
    AdHandle interstitial;                                           ///< the loaded ad; empty until one loads
    std::string interstitialAdUnitId = ads::defaultInterstitialUnit; ///< the interstitial's ad unit

    /// Starts the ad network client; its completion requests the first interstitial.
    void start() override;
    /// Detaches from the loaded ad and destroys it.
    void onDestroy() override;
    /// Shows the interstitial if one is ready, or logs that none is.
    void ShowInterstitial();
    void fields(FieldVisitor& v) override;
    Operations operations() const override;

private:
    void RequestInterstitial();
    void OnInterstitialLoaded(AdHandle ad, const AdError* error);
    void OnInterstitialClosed();
    void OnInterstitialOpened();
    void OnInterstitialFailedToPresent(const AdError& error);
};

} // namespace zv
