// Frames with ads on screen allocate nothing: a banner up, an ad loaded, an overlay counting down.
#include "tests/ads/ads_fixture.h"

#include <cstdlib>
#include <new>

namespace {
bool counting = false;
long allocations = 0;
} // namespace

// This test binary counts heap allocations while `counting` is set. The replacements pair malloc
// with free, which g++ cannot see once it inlines them into the string code of this file.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
    allocations = 0;
    counting = true;
    h->stepSeconds(5); // five changes of the countdown's label
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(h->device().ads().overlayShown());
}
