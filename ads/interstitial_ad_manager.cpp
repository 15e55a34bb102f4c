/*
 * Runs a one-ad cycle through callbacks: initialisation requests an ad, a successful load stores
 * its handle and attaches the events, and closing the shown ad requests the next. The handle
 * doubles as the state: it is empty while a load runs or after one fails, and showing in that time
 * only logs.
 */
#include "ads/interstitial_ad_manager.h"

#include "platform/device.h"
#include "platform/log.h"

namespace zv {

void InterstitialAdManager::start() {
    device().ads().initialize(*this, [this] { RequestInterstitial(); });
}

void InterstitialAdManager::RequestInterstitial() {
    AdNetwork& ads = device().ads();
    // After a close the handle still names the shown ad, so that ad is destroyed here; on the
    // first request there is none. Clearing the handle keeps ShowInterstitial from using a
    // destroyed ad while the next one loads.
    if (interstitial) {
        ads.destroy(interstitial);
        interstitial = {};
    }
    ads.loadInterstitial(*this, interstitialAdUnitId, AdRequest{},
                         [this](AdHandle ad, const AdError* error) { OnInterstitialLoaded(ad, error); });
}

void InterstitialAdManager::OnInterstitialLoaded(AdHandle ad, const AdError* error) {
    // An empty handle without an error counts as a failure too; its log line then ends after the
    // colon.
    if (!ad || error) {
        log().error("Failed to load interstitial ad: " + (error ? error->message : std::string()));
        return;
    }
    interstitial = ad;
    device().ads().setEvents(ad, FullScreenEvents{
                                     [this] { OnInterstitialOpened(); },
                                     [this] { OnInterstitialClosed(); },
                                     [this](const AdError& e) { OnInterstitialFailedToPresent(e); },
                                 });
}

void InterstitialAdManager::ShowInterstitial() {
    AdNetwork& ads = device().ads();
    if (interstitial && ads.canShow(interstitial))
        ads.showInterstitial(interstitial);
    else
        log().debug("Interstitial ad is not ready yet.");
}

void InterstitialAdManager::OnInterstitialClosed() {
    log().debug("Interstitial ad closed. Loading a new one.");
    RequestInterstitial();
}

void InterstitialAdManager::OnInterstitialOpened() { log().debug("Interstitial ad opened."); }

void InterstitialAdManager::OnInterstitialFailedToPresent(const AdError& error) {
    log().error("Interstitial ad failed to present: " + error.message);
}

void InterstitialAdManager::onDestroy() {
    if (!interstitial) return;
    AdNetwork& ads = device().ads();
    // The event callbacks capture this component, so they are detached before the ad and the
    // component go.
    ads.clearEvents(interstitial);
    ads.destroy(interstitial);
    interstitial = {};
}

void InterstitialAdManager::fields(FieldVisitor& v) { v("interstitialAdUnitId", interstitialAdUnitId); }

Operations InterstitialAdManager::operations() const {
    static const Operation ops[] = {ZV_OP(InterstitialAdManager, ShowInterstitial)};
    return ops;
}

} // namespace zv
