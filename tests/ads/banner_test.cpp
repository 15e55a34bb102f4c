// The banner and the menu's coin label beside it.
#include "tests/ads/ads_fixture.h"

using namespace zv;
using namespace zvtest;

namespace {
/// `MyGameManager` with its label, and (when `banner`) a banner manager made before it.
SceneBuilder menuScene(bool banner = true) {
    // The flag is captured by value, because the builder is stored and can run after this function
    // has returned.
    return [banner](World& w) {
        if (banner) {
            BannerAdManager& b = w.create("Manager").add<BannerAdManager>();
            // Buttons name the operation as a string, so the tests reach the manager the way a
            // player's press would, through "Show" and "Hide".
            showButton(w, "Show", b, "ShowBanner");
            showButton(w, "Hide", b, "HideBanner");
        }
        Text& label = w.create("PlayerCoinsDisplay").add<Text>();
        w.create("MyGameManager").add<MyGameManager>().PlayerCoinsDisplay = label;
    };
}

// Looks the label up again on each call and returns a reference to its text. There is no null
// check, so the scene must contain "PlayerCoinsDisplay" with a Text on it.
const std::string& label(Harness& h) { return h.find("PlayerCoinsDisplay")->get<Text>()->text; }
} // namespace

TEST(Banner, RequestedAtStartShownWhenFilledAndToggled) {
    auto h = adHarness(menuScene());
    auto& m = manager<BannerAdManager>(*h);
    // Building the harness creates the component but does not start it, so no view exists until
    // the first step.
    EXPECT_FALSE(m.bannerView);
    h->step();
    EXPECT_TRUE(m.bannerView) << "requested before the first frame";
    EXPECT_EQ(h->find("AdBanner"), nullptr) << "nothing to show before the answer";
    // 1.1 is the default load time of 1.0 plus 0.1 of slack. The 0.25 for initialisation that
    // `untilLoaded` adds is not part of this wait.
    h->stepSeconds(1.1);
    ASSERT_NE(h->find("AdBanner"), nullptr);
    Widget* banner = h->find("AdBanner")->get<Panel>();
    EXPECT_EQ(banner->canvasRect().y, 0) << "at the bottom of the screen";
    ASSERT_TRUE(h->press("Hide"));
    h->step(2);
    EXPECT_EQ(h->find("AdBanner"), nullptr);
    ASSERT_TRUE(h->press("Show"));
    h->step(2);
    EXPECT_NE(h->find("AdBanner"), nullptr);
}

TEST(Banner, AnEmptyAnswerLeavesTheViewEmpty) {
    AdNetworkOptions o;
    o.failure = AdFailure::NoFill;
    auto h = adHarness(menuScene(), o);
    // Three seconds is well past the 1.0 a load takes, so the answer has arrived by now and the
    // missing banner is its result.
    h->stepSeconds(3);
    // A view says only that a banner was requested. It stays set without a fill, so it can't be
    // used to tell whether a banner is on screen.
    EXPECT_TRUE(manager<BannerAdManager>(*h).bannerView);
    EXPECT_EQ(h->find("AdBanner"), nullptr);
    EXPECT_EQ(h->log().count(Log::Level::Error), 0u) << "the banner reports nothing to the game";
}

TEST(MyGameManager, LabelShowsTheBalanceAndFollowsItFromTheFrameItChanges) {
    struct Case {
        int coins; ///< < 0: "Coins" never written
        const char* shown;
    };
    // A balance never written must read like a stored 0: for -1 the write below is skipped and the
    // expected value is max(-1, 0) = 0. Each case builds its own harness, so the 99 written at the
    // end of one does not reach the next.
    for (auto [coins, shown] : {Case{-1, ": 0"}, Case{0, ": 0"}, Case{7, ": 7"}, Case{10250, ": 10250"}}) {
        auto h = adHarness(menuScene());
        if (coins >= 0) h->store().setInt("Coins", coins);
        h->step();
        EXPECT_EQ(label(*h), shown);
        EXPECT_EQ(h->find("MyGameManager")->get<MyGameManager>()->PlayerCoins, std::max(coins, 0));
        // Written straight to the store, past `MyGameManager`, so the label can only be right if
        // the balance is read again in the following frame.
        h->store().setInt("Coins", 99);
        h->step();
        EXPECT_EQ(label(*h), ": 99") << "the next frame shows the new balance";
    }
}

// Started before the banner manager has a view, its show does nothing; the banner still comes.
TEST(MyGameManager, StartsWithOrWithoutTheBannersView) {
    auto h = adHarness([](World& w) {
        Text& label = w.create("PlayerCoinsDisplay").add<Text>();
        w.create("MyGameManager").add<MyGameManager>().PlayerCoinsDisplay = label;
        w.create("Manager").add<BannerAdManager>();
    });
    h->step();
    // The label is filled in although no banner view existed yet, so the missing view did not cut
    // the start short.
    EXPECT_EQ(label(*h), ": 0");
    h->stepSeconds(1.1);
    EXPECT_NE(h->find("AdBanner"), nullptr);
}
