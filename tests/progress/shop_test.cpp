// The shop: tiles and their price labels, buying and selecting, the controllers, the shop
// scene's own buttons and the money label.
#include "platform/prefs.h"
#include "progress/maps_skin_shop_item.h"
#include "progress/shop_contoller.h"
#include "progress/skin_shop_item.h"
#include "progress/value_handler.h"
#include "tests/menus/menus_fixture.h"

#include <climits>

using namespace zv;
using zv::testing::MenuRun;

namespace {
/// A plane catalogue of one item of `cost` (its index is 0), sold by one tile called "Tile".
struct OneTile {
    // The catalogue is filled before the world is built, because the tile keeps a pointer to it. A
    // OneTile must therefore stay where it was made: moving it would leave that pointer behind.
    explicit OneTile(int cost, int coins = 0, bool owned = false) {
        catalogue.skins = {Skin{cost, Sprite{"player_skin_1"}}};
        h = std::make_unique<Harness>([this](World& w) {
            GameObject& o = w.create("Tile");
            o.add<Image>();
            auto& item = o.add<SkinShopItem>();
            item.skinManager = &catalogue;
            item.buyButton = w.create("Buy", &o).add<Button>();
            item.costText = w.create("Cost", &o).add<Text>();
            item.buyButton->bind(item, "OnBuyButtonPressed");
            o.add<Button>().bind(item, "OnSkinPressed");
        });
        // Coins and ownership are stored before the first step, so the tile already finds them
        // when it sets itself up.
        h->store().setInt("Coins", coins);
        if (owned) h->store().setInt("Skin_0", 1);
        h->step();
    }
    SkinShopItem& item() { return *h->world().findIncludingInactive("Tile")->get<SkinShopItem>(); }
    // An owned tile deactivates its button, so the search has to include inactive objects.
    bool buyShown() { return h->world().findIncludingInactive("Buy")->activeSelf(); }
    // Calls the handler directly instead of clicking, so a purchase can be tried even when the
    // button is hidden.
    void buy() { item().OnBuyButtonPressed(); }
    // Declared before the harness, so it is destroyed after the world whose tile points to it.
    SkinManager catalogue;
    std::unique_ptr<Harness> h;
};

// Looks through the whole log for the exact text, so one refusal anywhere in the run is enough.
bool notEnough(Harness& h) {
    for (const Log::Line& line : h.log().lines())
        if (line.text == "Not enough coins!") return true;
    return false;
}
} // namespace

TEST(ShopTile, WritesThePriceShortenedToKMOrB) {
    struct Case {
        int cost;
        const char* label;
    };
    // Each shortened value is cut, not rounded: 1999 / 1000 gives 1, so "1K", and 2500000 gives
    // "2M". Billions are cut as well and then written with five decimals, so 1500000000 becomes
    // "1.00000B". Values below 1000, negative ones included, are written in full.
    for (auto [cost, label] : {Case{750, "750"},
                               {999, "999"},
                               {1000, "1K"},
                               {1999, "1K"},
                               {25000, "25K"},
                               {999999, "999K"},
                               {1000000, "1M"},
                               {2500000, "2M"},
                               {1500000000, "1.00000B"},
                               {INT_MAX, "2.00000B"},
                               {-40, "-40"}}) {
        OneTile t(cost);
        EXPECT_EQ(t.item().costText->text, label) << "cost " << cost;
        EXPECT_TRUE(t.buyShown());
        EXPECT_EQ(t.item().object().get<Image>()->sprite.name, "player_skin_1")
            << "the tile wears its picture";
    }
}

TEST(ShopTile, AnOwnedItemHidesItsBuyButtonAndWritesNoPrice) {
    OneTile t(5000, 0, true);
    EXPECT_FALSE(t.buyShown());
    EXPECT_EQ(t.item().costText->text, "");
}

TEST(ShopTile, BuyingWithExactlyTheCostUnlocksSelectsAndLeavesNothing) {
    OneTile t(2500, 2500);
    // Any selection other than 0 would do. With the default of 0 the test could not tell whether
    // the purchase selected the item.
    t.h->store().setInt("SelectedSkin", 7);
    t.buy();
    EXPECT_EQ(t.h->store().getInt("Coins"), 0);
    EXPECT_EQ(t.h->store().getInt("Skin_0"), 1);
    EXPECT_EQ(t.h->store().getInt("SelectedSkin"), 0);
    EXPECT_FALSE(t.buyShown());
    EXPECT_EQ(t.item().costText->text, "2K") << "the price label is left as it was";
    EXPECT_FALSE(notEnough(*t.h));
}

TEST(ShopTile, ARefusedPurchaseChangesNothingAndOnlyLogs) {
    struct Case {
        int cost, coins;
        bool owned;
    };
    // The first case is one coin short. The second has plenty of coins but already owns the item,
    // and is refused with the same message.
    for (auto [cost, coins, owned] : {Case{2500, 2499, false}, {100, 5000, true}}) {
        OneTile t(cost, coins, owned);
        t.buy();
        EXPECT_TRUE(notEnough(*t.h)) << "cost " << cost << ", coins " << coins;
        EXPECT_EQ(t.h->store().getInt("Coins"), coins);
        EXPECT_EQ(t.h->store().getInt("SelectedSkin"), 0);
        // The key may exist only where the fixture wrote it: a refused purchase does not even
        // store a 0.
        EXPECT_EQ(t.h->store().hasKey("Skin_0"), owned);
    }
}

TEST(ShopTile, ANegativeCostBuysByAddingCoins) {
    // 10 coins cover a cost of -40, and the subtraction 10 - (-40) leaves 50.
    OneTile t(-40, 10);
    t.buy();
    EXPECT_EQ(t.h->store().getInt("Coins"), 50);
    EXPECT_TRUE(t.catalogue.IsUnlocked(t.h->store(), 0));
}

TEST(ShopTile, PressingSelectsOnlyAnOwnedItem) {
    OneTile t(750, 0);
    t.h->store().setInt("SelectedSkin", 3);
    t.item().OnSkinPressed();
    EXPECT_EQ(t.h->store().getInt("SelectedSkin"), 3) << "a locked item is not taken";
    t.h->store().setInt("Coins", 750);
    t.buy();
    // The purchase itself selected item 0, so the marker is set again. Otherwise the last check
    // would pass without the press doing anything.
    t.h->store().setInt("SelectedSkin", 3);
    t.item().OnSkinPressed();
    EXPECT_EQ(t.h->store().getInt("SelectedSkin"), 0);
}

TEST(ShopTile, AFreeItemIsOwnedFromTheStartWithNoPriceToBuy) {
    // The fixture writes no "Skin_0" here, so the ownership comes from the cost of 0 alone.
    OneTile t(0, 0);
    EXPECT_FALSE(t.buyShown()) << "no price \"0\" on a fresh install";
    EXPECT_EQ(t.item().costText->text, "");
    t.h->store().setInt("SelectedSkin", 3);
    t.item().OnSkinPressed();
    EXPECT_EQ(t.h->store().getInt("SelectedSkin"), 0);
}

TEST(ShopScene, ARefusedPurchaseSaysWhyOnScreen) {
    MenuRun run("Shop");
    run.h.step();
    run.press("SkinTile5/Buy"); // none of 5000 coins
    EXPECT_TRUE(run.logged("Not enough coins!"));
    EXPECT_TRUE(run.active("ShopNotice"));
    // The notice gives the missing amount, not the price: 5000 - 0 coins = 5000. With an empty
    // purse the two happen to be equal.
    EXPECT_EQ(run.text("ShopNotice"), "Not enough coins: 5000 more");
    // The notice goes away by itself within three seconds, with no further press.
    run.h.stepSeconds(3);
    EXPECT_FALSE(run.active("ShopNotice"));
}

TEST(ShopScene, APurchaseShowsInTheBalanceThePreviewAndTheTileStateInTheNextFrame) {
    // 3000 coins are exactly the two prices, 2500 + 500, so the second purchase also shows that
    // the first took no more than its price.
    MenuRun run("Shop", [](Harness& h) { h.store().setInt("Coins", 3000); });
    run.h.step();
    EXPECT_EQ(run.text("CoinsText"), "3000");
    EXPECT_EQ(run.text("MapsCoinsText"), "3000");
    run.press("SkinTile4/Buy"); // 2500
    run.press("MapTile1/Buy");  // 500
    run.press("SkinTile0");     // free: owned from the start
    // Labels, previews and tile states are brought up to date in a frame, so they are read only
    // after a step.
    run.h.step();
    EXPECT_EQ(run.text("CoinsText"), "0");
    // Tile 4 was selected by its purchase, but the later press on tile 0 wins, which leaves tile 4
    // merely "OWNED".
    EXPECT_EQ(findByPath(run.world(), "SelectedSkin")->get<Image>()->sprite.name, "player_skin_0");
    // The map preview carries its picture as a material texture, while the plane preview uses a
    // sprite.
    EXPECT_EQ(findByPath(run.world(), "MapsSelectedSkin")->get<Image>()->material.texture, "map_1");
    EXPECT_EQ(run.text("SkinTile0/State"), "IN USE");
    EXPECT_EQ(run.text("SkinTile4/State"), "OWNED");
    EXPECT_EQ(run.text("SkinTile5/State"), "");
    run.press("SkinTile4");
    run.h.step();
    EXPECT_EQ(run.text("SkinTile4/State"), "IN USE");
    EXPECT_EQ(findByPath(run.world(), "SelectedSkin")->get<Image>()->sprite.name, "player_skin_4");
}

TEST(ShopScene, ItsButtonsGoBackPlayAndCountGemsWithoutTouchingCoins) {
    MenuRun run("Shop", [](Harness& h) { h.store().setInt("Coins", 10); });
    run.h.step();
    run.press("RewardedAd");
    run.press("RewardedAd");
    EXPECT_EQ(run.store().getInt("Gems"), 2);
    EXPECT_EQ(run.store().getInt("Coins"), 10);
    run.h.step();
    EXPECT_EQ(run.text("CoinsText"), "10");
    run.press("LoadMenu");
    // The scene name is read after a step, so that the requested change has taken place.
    run.h.step();
    EXPECT_EQ(run.world().sceneName(), "Level");

    run.world().loadScene("Shop");
    run.h.step(2);
    run.press("MainMenuButton");
    run.h.step();
    EXPECT_EQ(run.world().sceneName(), "Main Menu");
}

TEST(ValueHandler, CountsUpByItsClickAndRoundsTheShortenedLabel) {
    Harness h{[](World& w) {
        GameObject& o = w.create("Money");
        o.add<ValueHandler>().moneyText = w.create("Label", &o).add<Text>();
    }};
    h.step();
    ValueHandler& v = *h.find("Money")->get<ValueHandler>();
    EXPECT_EQ(v.money, 100);
    EXPECT_EQ(v.moneyText->text, "Money: 100");
    v.ClickButton();
    h.step();
    EXPECT_EQ(v.moneyText->text, "Money: 200");
    struct Case {
        double money;
        const char* shown;
    };
    // Thousands and millions are rounded here, where the shop tiles cut: 1600 gives "2K". An exact
    // half goes to the even neighbour, so 2.5 million shows "2M". Billions keep their fraction, as
    // "1.50000B".
    for (auto [money, shown] : {Case{999, "Money: 999"},
                                {1400, "Money: 1K"},
                                {1600, "Money: 2K"},
                                {2500000, "Money: 2M"},
                                {1500000000, "Money: 1.50000B"}}) {
        // The field is set past the click handler; the label follows it in the next frame.
        v.money = money;
        h.step();
        EXPECT_EQ(v.moneyText->text, shown) << "money " << money;
    }
}
