// The interstitial: not ready, loaded, shown, closed and reloaded, failures, and its end.
#include "tests/ads/ads_fixture.h"

using namespace zv;
using namespace zvtest;

namespace {
// `adHarness` takes its builder by value, so each test works on its own copy of this one.
auto interstitialScene = managerScene<InterstitialAdManager>("ShowInterstitial");
const std::string notReady = "Interstitial ad is not ready yet.";
} // namespace

TEST(Interstitial, IsNotReadyBeforeItsFirstLoadCompletes) {
    auto h = adHarness(interstitialScene);
    // One frame starts the manager and its request, far short of the 0.25 + 1.0 an ad needs by
    // default.
    h->step();
    ASSERT_TRUE(h->press("Show"));
    h->step();
    EXPECT_EQ(linesReading(*h, notReady), 1);
    EXPECT_FALSE(h->device().ads().overlayShown());
    EXPECT_EQ(h->find("AdOverlay"), nullptr);
}

TEST(Interstitial, ShownClosedAndReloaded) {
    auto h = adHarness(interstitialScene);
    auto& m = manager<InterstitialAdManager>(*h);
    AdNetwork& ads = h->device().ads();
    h->stepSeconds(untilLoaded);
    // A copy, because the manager's own handle is cleared and then replaced later in the test; the
    // copy is what the new ad is compared with.
    const AdHandle first = m.interstitial;
    ASSERT_TRUE(first) << "loaded once the client was initialised";
    EXPECT_EQ(h->log().count(Log::Level::Error), 0u);

    ASSERT_TRUE(h->press("Show"));
    EXPECT_EQ(linesReading(*h, "Interstitial ad opened."), 0) << "handlers never run inside the call";
    h->step();
    EXPECT_EQ(linesReading(*h, "Interstitial ad opened."), 1);
    ASSERT_NE(h->find("AdOverlay"), nullptr);
    EXPECT_EQ(linesReading(*h, notReady), 0);

    ASSERT_TRUE(h->press("AdClose"));
    h->step(2);
    EXPECT_EQ(linesReading(*h, "Interstitial ad closed. Loading a new one."), 1);
    EXPECT_EQ(h->find("AdOverlay"), nullptr);
    // Checked two frames after the close, while the new load is still on its way. The handle is
    // empty in that gap, so a press then would find no ad, unlike `RewardedAdManager`, which keeps
    // the shown ad's handle.
    EXPECT_FALSE(m.interstitial) << "the shown ad is destroyed before the new request";
    // The client is already initialised, so the reload needs only its 1.0 of loading, not the
    // whole of `untilLoaded`.
    h->stepSeconds(1.1);
    ASSERT_TRUE(m.interstitial);
    EXPECT_NE(m.interstitial, first);
    EXPECT_TRUE(ads.canShow(m.interstitial));
    // Two ads have been loaded by now. A count of 2 here would mean the first was still held after
    // its handle was dropped.
    EXPECT_EQ(ads.heldAds(), 1u) << "the shown ad was released";
}

TEST(Interstitial, FailingToPresentRequestsNoNewAd) {
    AdNetworkOptions o;
    // This failure strikes at the show and not at the load, so the test can still get a loaded ad
    // first.
    o.failure = AdFailure::PresentError;
    auto h = adHarness(interstitialScene, o);
    h->stepSeconds(untilLoaded);
    const AdHandle loaded = manager<InterstitialAdManager>(*h).interstitial;
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(h->press("Show"));
    // Long enough for a whole load to finish: had the failure started one, the handle or the held
    // count below would have changed.
    h->stepSeconds(3);
    EXPECT_EQ(linesReading(*h, "Interstitial ad failed to present: The ad could not be presented.",
                           Log::Level::Error),
              1);
    EXPECT_EQ(linesReading(*h, "Interstitial ad opened."), 0);
    EXPECT_FALSE(h->device().ads().overlayShown());
    EXPECT_EQ(manager<InterstitialAdManager>(*h).interstitial, loaded);
    EXPECT_EQ(h->device().ads().heldAds(), 1u) << "no second load was started";
}

TEST(Interstitial, LoadFailuresAreLoggedAndNotRetried) {
    struct Case {
        AdFailure failure;
        float fillRate;
        bool online;
        const char* line;
    };
    // A fill rate of 0 and a forced NoFill must end in the same line, while being offline and a
    // silent server are told apart by their text. With an empty answer there is no message to
    // append, so the line stops after the colon and space.
    const Case cases[] = {
        {AdFailure::NoFill, 1, true, "Failed to load interstitial ad: No fill."},
        {AdFailure::None, 0, true, "Failed to load interstitial ad: No fill."},
        {AdFailure::NetworkError, 1, true,
         "Failed to load interstitial ad: Network error: the ad server did not answer."},
        {AdFailure::None, 1, false,
         "Failed to load interstitial ad: Network error: the network is not reachable."},
        {AdFailure::EmptyAnswer, 1, true, "Failed to load interstitial ad: "}, // no error object
    };
    for (const Case& c : cases) {
        AdNetworkOptions o;
        o.failure = c.failure;
        o.fillRate = c.fillRate;
        auto h = adHarness(interstitialScene, o);
        // Set before the first step, because the manager starts and asks for its ad from that
        // frame on.
        h->device().reachable = c.online;
        // Six seconds would fit several rounds of 0.25 + 1.0, so an automatic retry would show up
        // as a second error.
        h->stepSeconds(6);
        EXPECT_EQ(linesReading(*h, c.line, Log::Level::Error), 1) << c.line;
        // The line above counts the expected text and this one counts errors of any text, so
        // together they rule out any other error.
        EXPECT_EQ(h->log().count(Log::Level::Error), 1u) << c.line << ": one failure, no retry";
        EXPECT_FALSE(manager<InterstitialAdManager>(*h).interstitial) << c.line;
        ASSERT_TRUE(h->press("Show"));
        h->step();
        EXPECT_EQ(linesReading(*h, notReady), 1) << c.line;
    }
}

TEST(Interstitial, DestroyedWithItsComponent) {
    auto h = adHarness(interstitialScene);
    AdNetwork& ads = h->device().ads();
    h->stepSeconds(untilLoaded);
    // Without this check the 0 at the end could also mean that no ad had ever been loaded.
    ASSERT_EQ(ads.heldAds(), 1u);
    h->world().destroy(*h->find("Manager"));
    // The release is checked two frames after the destroy call, not straight after it.
    h->step(2);
    EXPECT_EQ(ads.heldAds(), 0u);
    EXPECT_EQ(h->log().count(Log::Level::Error), 0u);
}

// Shown on the way out of a scene: the ad stays on screen in the next one until the player closes
// it, and its handlers, gone with their component, report nothing.
TEST(Interstitial, OnScreenOutlivesItsScene) {
    // Built directly instead of through `adHarness`, since two registered scenes and a named
    // starting scene are needed. The network keeps its default options.
    Harness h{[](World& w) {
                  w.registerScene("Level", 0, interstitialScene);
                  w.registerScene("Main Menu", 1, [](World& m) { m.create("Menu"); });
              },
              "Level"};
    AdNetwork& ads = h.device().ads();
    h.stepSeconds(untilLoaded);
    ASSERT_TRUE(h.press("Show"));
    // Requested before any frame has run since the press, so the opening of the ad and the change
    // of scene both fall into the steps that follow.
    h.world().loadScene("Main Menu");
    h.step(2);
    ASSERT_NE(h.find("Menu"), nullptr);
    EXPECT_NE(h.find("AdOverlay"), nullptr) << "placed again in the new scene";
    ASSERT_TRUE(h.press("AdClose"));
    h.step(2);
    EXPECT_EQ(h.find("AdOverlay"), nullptr);
    // The manager that loaded the ad went with its scene, yet closing still releases the ad. The 0
    // also shows that no replacement was loaded.
    EXPECT_EQ(ads.heldAds(), 0u);
    EXPECT_EQ(linesReading(h, "Interstitial ad closed. Loading a new one."), 0);
    EXPECT_EQ(h.log().count(Log::Level::Error), 0u);
}
