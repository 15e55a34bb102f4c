#pragma once
// The banner at the bottom of the screen. It asks for its banner before its first frame; the scene
// data (and `MyGameManager`) show and hide it.

#include "ads/ad_units.h"
#include "platform/ad_network.h"
#include "platform/component.h"

#include <string>

namespace zv {

class BannerAdManager final : public ComponentOf<BannerAdManager> {
public:
    AdHandle bannerView;                                 ///< empty until requested
    std::string bannerAdUnitId = ads::defaultBannerUnit; ///< the banner's ad unit

    /// Starts the ad network client and requests the banner.
    void start() override;
    /// Shows the banner view, if there is one.
    void ShowBanner();
    /// Hides the banner view, if there is one.
    void HideBanner();
    void fields(FieldVisitor& v) override;
    Operations operations() const override;

private:
    void RequestBanner();
};

} // namespace zv
