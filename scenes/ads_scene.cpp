#include "scenes/ads_scene.h"

#include "ads/banner_ad_manager.h"
#include "ads/interstitial_ad_manager.h"
#include "ads/my_game_manager.h"
#include "ads/rewarded_ad_gate.h"
#include "ads/rewarded_ad_manager.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "scenes/game_settings.h"

namespace zv::scenes {

void menuAds(World& world, GameObject& canvas, const GameSettings& settings, Button* freeCoins) {
    BannerAdManager& banner = world.create("BannerAdManager").add<BannerAdManager>();
    banner.bannerAdUnitId = settings.adUnitBanner;
    RewardedAdManager& rewarded = world.create("RewardedAdManager").add<RewardedAdManager>();
    rewarded.adUnitId = settings.adUnitRewarded;

    // The balance sits in the top left corner, a coin in front of it.
    Image& coin = world.create("PlayerCoinsIcon", &canvas).add<Image>();
    coin.sprite.name = "coin";
    coin.anchor = coin.pivot = {0, 1};
    coin.offset = {12, -12};
    coin.size = {28, 28};
    Text& label = world.create("PlayerCoinsDisplay", &canvas).add<Text>();
    label.anchor = label.pivot = {0, 1};
    label.offset = {42, -12};
    label.size = {150, 28};
    label.fontSize = 22;
    label.align = TextAlign::Left;
    label.color = {1.0f, 0.82f, 0.25f, 1};
    MyGameManager& coins = world.create("MyGameManager").add<MyGameManager>();
    coins.PlayerCoinsDisplay = label;

    if (!freeCoins) return;
    RewardedAdGate& gate = freeCoins->object().add<RewardedAdGate>();
    gate.rewardedAdManager = rewarded;
    auto& onClick = freeCoins->onClick;
    onClick.insert(onClick.begin(), Binding{Ref<Component>(gate), "ShowRewardAdWithinLimit"});
}

void levelAds(World& world, GameObject& canvas, const GameSettings& settings) {
    InterstitialAdManager& interstitial = world.create("InterstitialAdManager").add<InterstitialAdManager>();
    interstitial.interstitialAdUnitId = settings.adUnitInterstitial;
    GameObject* backToMenu = canvas.transform().findChild("GameOverPanel/MainMenuGameOverPanel");
    backToMenu->get<Button>()->bind(interstitial, "ShowInterstitial");
}

} // namespace zv::scenes
