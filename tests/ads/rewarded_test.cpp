// The rewarded ad: not loaded, loaded, shown, earned, closed early, reloaded, shown twice, offline.
#include "ads/rewarded_ad_gate.h"
#include "tests/ads/ads_fixture.h"

using namespace zv;
using namespace zvtest;

namespace {
auto rewardedScene = managerScene<RewardedAdManager>("ShowRewardAd");
const AdNetworkOptions healthy{};
// Just past the end of the countdown. It reads `healthy`, which must stay defined above it so that
// it is initialised first.
const double watchSeconds = healthy.rewardedSeconds + 0.1;

// The default of -1 tells a balance that was never written from a stored 0, which lets the tests
// assert that nothing touched "Coins".
int coins(Harness& h) { return h.store().getInt("Coins", -1); }
} // namespace

TEST(RewardedAd, NotLoadedYetThenLoadedAndTheClientInitialised) {
    auto h = adHarness(rewardedScene);
    h->step();
    ASSERT_TRUE(h->press("Show"));
    h->step();
    EXPECT_EQ(linesReading(*h, "Rewarded ad is not loaded yet."), 1);
    EXPECT_FALSE(h->device().ads().overlayShown());
    h->stepSeconds(untilLoaded);
    // Exact counts of 1 also show that the early press started neither a second initialisation nor
    // a second load.
    EXPECT_EQ(linesReading(*h, "Local ad network initialized."), 1);
    EXPECT_EQ(linesReading(*h, "Rewarded ad loaded successfully."), 1);
    EXPECT_TRUE(manager<RewardedAdManager>(*h).rewardedAd);
}

TEST(RewardedAd, WatchedToTheEndAddsTenThousandCoinsAndLogsRewardAmount) {
    struct Case {
        int rewardAmount;
        const char* line;
    };
    // `rewardAmount` reaches only the log line: with 1000 and with 250 alike, the balance grows by
    // 10000.
    for (auto [rewardAmount, line] : {Case{1000, "Player rewarded! Current Currency: 1000"},
                                      Case{250, "Player rewarded! Current Currency: 250"}}) {
        auto h = adHarness(rewardedScene);
        manager<RewardedAdManager>(*h).rewardAmount = rewardAmount;
        // Starting from 7 instead of nothing shows that the reward is added to the balance, 7 +
        // 10000 = 10007, and does not replace it.
        h->store().setInt("Coins", 7);
        h->stepSeconds(untilLoaded);
        ASSERT_TRUE(h->press("Show"));
        // This line is written inside the press itself, so no step is needed before the check. The
        // "opened" line comes from a handler and needs the next frame.
        EXPECT_EQ(linesReading(*h, "Showing rewarded ad..."), 1);
        h->step();
        EXPECT_EQ(linesReading(*h, "Rewarded ad is opened."), 1);
        // Stops a little under half a second before the countdown ends. The 0.6 stepped afterwards
        // then crosses the end by about 0.1, which pins the reward to that moment.
        h->stepSeconds(healthy.rewardedSeconds - 0.5);
        EXPECT_EQ(coins(*h), 7) << "nothing before the countdown has run out";
        h->stepSeconds(0.6);
        EXPECT_EQ(coins(*h), 10007) << line;
        EXPECT_EQ(linesReading(*h, line), 1);
        // The reward was granted while the overlay was still up; closing it only logs and starts
        // the next load.
        ASSERT_TRUE(h->press("AdClose"));
        h->step();
        EXPECT_EQ(linesReading(*h, "Rewarded ad is closed."), 1);
        EXPECT_EQ(coins(*h), 10007) << "closing grants nothing more";
        h->stepSeconds(1.1);
        EXPECT_EQ(linesReading(*h, "Rewarded ad loaded successfully."), 2) << "a new ad after the close";
    }
}

TEST(RewardedAd, ClosedEarlyGrantsNothing) {
    auto h = adHarness(rewardedScene);
    h->stepSeconds(untilLoaded);
    ASSERT_TRUE(h->press("Show"));
    h->stepSeconds(3);
    ASSERT_TRUE(h->press("AdClose"));
    // Waits a full countdown after the early close, so a reward still pending from the closed ad
    // would have been paid by now. The reload finishes in the same time.
    h->stepSeconds(watchSeconds);
    EXPECT_EQ(coins(*h), -1) << "\"Coins\" was never written";
    EXPECT_EQ(linesReading(*h, "Rewarded ad is closed."), 1);
    // Matches only the start of the line, so a reward of any amount would be caught.
    EXPECT_EQ(h->log().contains("Player rewarded!", Log::Level::Debug), false);
    EXPECT_EQ(linesReading(*h, "Rewarded ad loaded successfully."), 2);
}

// `rewardedAd` keeps the shown ad until the new load answers: a press in between passes it again.
TEST(RewardedAd, TheSameAdPassedTwiceFailsToPresent) {
    auto h = adHarness(rewardedScene);
    auto& m = manager<RewardedAdManager>(*h);
    h->stepSeconds(untilLoaded);
    const AdHandle shown = m.rewardedAd;
    ASSERT_TRUE(h->press("Show"));
    h->stepSeconds(watchSeconds);
    ASSERT_TRUE(h->press("AdClose"));
    // A single frame: the close has been handled, but the new load needs about 1.0 and has not
    // answered, so the old handle is still in place.
    h->step();
    EXPECT_EQ(m.rewardedAd, shown);
    ASSERT_TRUE(h->press("Show"));
    h->step();
    // The manager does not notice that the ad is used up: it logs a second show, and the refusal
    // comes from the network as a present error.
    EXPECT_EQ(linesReading(*h, "Showing rewarded ad..."), 2);
    EXPECT_EQ(
        linesReading(*h, "Rewarded ad failed to present: This ad has already been shown.", Log::Level::Error),
        1);
    EXPECT_FALSE(h->device().ads().overlayShown());
    // "Coins" was unwritten at the start, so 10000 is exactly one reward; a second one would make
    // it 20000.
    EXPECT_EQ(coins(*h), 10000) << "one reward only";
}

TEST(RewardedAd, WithoutNetworkNothingIsShownEvenWithAnAdLoaded) {
    auto h = adHarness(rewardedScene);
    h->stepSeconds(untilLoaded);
    ASSERT_TRUE(manager<RewardedAdManager>(*h).rewardedAd);
    // The network is cut only after the load, so the refusal must come from a check made at the
    // press and not from a missing ad.
    h->device().reachable = false;
    ASSERT_TRUE(h->press("Show"));
    // As long as a whole ad would have run, so a reward granted without anything on screen would
    // still be seen.
    h->stepSeconds(watchSeconds);
    EXPECT_EQ(linesReading(*h, "InternetNotConnected"), 1);
    EXPECT_EQ(linesReading(*h, "Showing rewarded ad..."), 0);
    EXPECT_FALSE(h->device().ads().overlayShown());
    EXPECT_EQ(coins(*h), -1);
}

TEST(RewardedAd, LoadFailuresAreLoggedAndNotRetried) {
    struct Case {
        AdFailure failure;
        const char* line;
    };
    for (auto [failure, line] :
         {Case{AdFailure::NoFill, "Failed to load rewarded ad: No fill."},
          Case{AdFailure::NetworkError,
               "Failed to load rewarded ad: Network error: the ad server did not answer."},
          // Neither an ad nor an error is a failure, not a loaded ad.
          Case{AdFailure::EmptyAnswer, "Failed to load rewarded ad: "}}) {
        AdNetworkOptions o;
        o.failure = failure;
        auto h = adHarness(rewardedScene, o);
        // Leaves room for several loads of 0.25 + 1.0, so a retry would raise the error count
        // above 1.
        h->stepSeconds(6);
        EXPECT_EQ(linesReading(*h, line, Log::Level::Error), 1) << line;
        EXPECT_EQ(h->log().count(Log::Level::Error), 1u) << line;
        EXPECT_EQ(linesReading(*h, "Rewarded ad loaded successfully."), 0) << line;
        ASSERT_TRUE(h->press("Show"));
        h->step();
        // After a failed load the manager answers as it does before the first load has finished;
        // the player sees no difference.
        EXPECT_EQ(linesReading(*h, "Rewarded ad is not loaded yet."), 1) << line;
    }
}

TEST(RewardedAd, PresentationFailureIsLogged) {
    AdNetworkOptions o;
    o.failure = AdFailure::PresentError;
    auto h = adHarness(rewardedScene, o);
    h->stepSeconds(untilLoaded);
    ASSERT_TRUE(h->press("Show"));
    // Nothing is on screen, but the wait still covers the full countdown, to show that a failed
    // show does not pay out later.
    h->stepSeconds(watchSeconds);
    EXPECT_EQ(
        linesReading(*h, "Rewarded ad failed to present: The ad could not be presented.", Log::Level::Error),
        1);
    EXPECT_EQ(coins(*h), -1);
}

// The free-coins control shows the ad only while its own grant would be allowed.
TEST(RewardedAd, TheGateFollowsTheSharedLimit) {
    struct Case {
        int stored;
        bool shown;
    };
    // The limit lies between 4 and 5: with 4 stored the ad still shows, with 5 it does not, and a
    // value beyond the limit, 9, is refused as well.
    for (auto [stored, shown] : {Case{0, true}, Case{4, true}, Case{5, false}, Case{9, false}}) {
        auto h = adHarness([](World& w) {
            RewardedAdManager& m = w.create("Manager").add<RewardedAdManager>();
            RewardedAdGate& gate = w.create("Gate").add<RewardedAdGate>();
            // The manager has to exist before the gate can refer to it. The button is bound to the
            // gate, so the press reaches the ad only through the gate's check.
            gate.rewardedAdManager = m;
            showButton(w, "FreeCoins", gate, "ShowRewardAdWithinLimit");
        });
        h->store().setInt("AdsLimit", stored);
        // An ad is loaded in all four cases, so a missing overlay is the gate's doing and not the
        // network's.
        h->stepSeconds(untilLoaded);
        ASSERT_TRUE(h->press("FreeCoins"));
        h->step();
        EXPECT_EQ(h->device().ads().overlayShown(), shown) << "AdsLimit " << stored;
    }
}
