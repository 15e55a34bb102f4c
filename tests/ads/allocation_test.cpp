// Frames with ads on screen allocate nothing: a banner up, an ad loaded, an overlay counting down.
#include "tests/ads/ads_fixture.h"
#include "tests/allocation_counter.h"

using namespace zv;
using namespace zvtest;

TEST(AdFrames, SteadyFramesWithAdsOnScreenAllocateNothing) {
    auto h = adHarness([](World& w) {
        w.create("Banner").add<BannerAdManager>();
        RewardedAdManager& m = w.create("Manager").add<RewardedAdManager>();
        showButton(w, "Show", m, "ShowRewardAd");
    });
    h->stepSeconds(untilLoaded);
    ASSERT_NE(h->find("AdBanner"), nullptr);
    ASSERT_TRUE(h->press("Show"));
    h->step(3); // the overlay is placed and opened
    ASSERT_TRUE(h->device().ads().overlayShown());
    const long allocations =
        allocationsDuring([&] { h->stepSeconds(5); }); // five changes of the countdown's label
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(h->device().ads().overlayShown());
}
