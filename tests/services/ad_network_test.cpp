// The local ad network's own promises: answers in a later frame, the fill rate, and handles that are
// gone answered with the client's error.
#include "tests/ads/ads_fixture.h"

using namespace zv;
using namespace zvtest;

namespace {
/// Asks for one rewarded ad at start and counts the answers.
class Asker final : public ComponentOf<Asker> {
public:
    // answers counts each callback, filled only those that brought an ad, so the difference is the
    // number of requests left unfilled.
    int answers = 0, filled = 0;
    // The last ad received; an unfilled answer leaves the earlier handle in place.
    AdHandle ad;
    void start() override { ask(); }
    // Kept apart from start so that a test can ask again. The component passes itself as the owner
    // of the request, because the callback writes through this and must not run once the component
    // is gone.
    void ask() {
        device().ads().loadRewarded(*this, "unit", AdRequest{}, [this](AdHandle a, const AdError*) {
            ++answers;
            if (a) {
                ++filled;
                ad = a;
            }
        });
    }
};

// Looks the component up anew on each call and expects it to exist, so it is of no use after the
// object is destroyed.
Asker& asker(Harness& h) { return *h.find("Asker")->get<Asker>(); }
auto askerScene = [](World& w) { w.create("Asker").add<Asker>(); };
} // namespace

TEST(AdNetwork, AnswersComeInALaterFrameEvenWithoutDelay) {
    AdNetworkOptions o;
    o.loadSeconds = 0;
    auto h = adHarness(askerScene, o);
    // This frame runs start, which makes the request; the answer is due in the next one.
    h->step();
    EXPECT_EQ(asker(*h).answers, 0) << "not inside the frame that asked";
    h->step();
    EXPECT_EQ(asker(*h).answers, 1);
}

TEST(AdNetwork, FillRateIsDrawnUnderTheSeed) {
    auto fills = [](uint64_t seed) {
        AdNetworkOptions o;
        o.loadSeconds = 0;
        o.fillRate = 0.5f;
        o.seed = seed;
        auto h = adHarness(askerScene, o);
        // The first frame asks through start and the second delivers that answer. The loop then
        // adds 199 requests, each answered in the step that follows it, which makes 200.
        h->step(2);
        for (int i = 1; i < 200; ++i) {
            asker(*h).ask();
            h->step();
        }
        EXPECT_EQ(asker(*h).answers, 200);
        return asker(*h).filled;
    };
    const int filled = fills(3);
    // Half of 200 is 100, with a standard deviation of about 7, so the bounds lie some four
    // deviations out on either side.
    EXPECT_GT(filled, 70);
    EXPECT_LT(filled, 130);
    EXPECT_EQ(fills(3), filled) << "the same seed answers the same way";
}

TEST(AdNetwork, AGoneAdGetsTheClientsErrorNotACrash) {
    auto h = adHarness(askerScene);
    h->stepSeconds(1.1);
    AdNetwork& ads = h->device().ads();
    const AdHandle ad = asker(*h).ad;
    ASSERT_TRUE(ad);
    ads.destroy(ad);
    EXPECT_FALSE(ads.canShow(ad));
    ads.showRewarded(ad, [] { ADD_FAILURE() << "no reward from a destroyed ad"; });
    ads.destroy(ad);
    ads.showInterstitial(AdHandle{12345});
    // Lets time pass so that a reward wrongly on its way would reach its callback and fail the
    // test.
    h->stepSeconds(11);
    EXPECT_FALSE(ads.overlayShown());
    // One error for each misuse: showing the destroyed ad, destroying it again, and showing a
    // handle that was not given out. Asking canShow adds none.
    EXPECT_EQ(h->log().count(Log::Level::Error), 3u);
    EXPECT_TRUE(
        h->log().contains("Ad network: ad " + std::to_string(ad.id) + " is not held", Log::Level::Error));
}

// An asker that goes with its scene gets no answer, and its ads are released.
TEST(AdNetwork, HandlersOfAGoneComponentDoNotRun) {
    auto h = adHarness(askerScene);
    h->step();
    Asker* gone = &asker(*h);
    // The request made in the first frame is still unanswered here, so its answer finds the owner
    // gone.
    h->world().destroy(gone->object());
    h->stepSeconds(2);
    EXPECT_EQ(h->device().ads().heldAds(), 0u);
}

TEST(AdNetwork, OptionsFromSettings) {
    struct Case {
        const char* fillRate;
        const char* failure;
        float expectedFill;
        AdFailure expectedFailure;
        bool bad;
    };
    // A bad value is reported and falls back to its default while the other setting still counts:
    // "1.5" and "half" both give a rate of 1 and keep their failure kind, and "sometimes" gives
    // None.
    const Case cases[] = {
        {"1", "none", 1, AdFailure::None, false},
        {"0.25", "no-fill", 0.25f, AdFailure::NoFill, false},
        {"0", "present-error", 0, AdFailure::PresentError, false},
        {"1.5", "network-error", 1, AdFailure::NetworkError, true},
        {"half", "empty-answer", 1, AdFailure::EmptyAnswer, true},
        {"1", "sometimes", 1, AdFailure::None, true},
    };
    for (const Case& c : cases) {
        std::string error;
        AdNetworkOptions o = AdNetworkOptions::fromSettings(c.fillRate, c.failure, &error);
        EXPECT_EQ(o.fillRate, c.expectedFill) << c.fillRate;
        EXPECT_EQ(o.failure, c.expectedFailure) << c.failure;
        EXPECT_EQ(!error.empty(), c.bad) << c.fillRate << " " << c.failure << ": " << error;
    }
}
