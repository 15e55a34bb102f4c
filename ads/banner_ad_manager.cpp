/*
 * Creates one bottom banner as the component starts and keeps its handle; showing and hiding only
 * pass that handle on, so both do nothing before then.
 */
#include "ads/banner_ad_manager.h"

#include "platform/device.h"

namespace zv {

void BannerAdManager::start() {
    // The request below does not wait for this completion, so the callback has nothing to do.
    device().ads().initialize(*this, [] {});
    RequestBanner();
}

void BannerAdManager::RequestBanner() {
    AdNetwork& ads = device().ads();
    bannerView = ads.createBanner(*this, bannerAdUnitId, AdSize::Banner, AdPosition::Bottom);
    ads.loadBanner(bannerView, AdRequest{});
}

void BannerAdManager::ShowBanner() {
    if (bannerView) device().ads().showBanner(bannerView);
}

void BannerAdManager::HideBanner() {
    if (bannerView) device().ads().hideBanner(bannerView);
}

void BannerAdManager::fields(FieldVisitor& v) { v("bannerAdUnitId", bannerAdUnitId); }

Operations BannerAdManager::operations() const {
    static const Operation ops[] = {ZV_OP(BannerAdManager, ShowBanner), ZV_OP(BannerAdManager, HideBanner)};
    return ops;
}

} // namespace zv
