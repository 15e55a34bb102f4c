/*
 * Builds the ad managers of the menu and the level and ties them to buttons that the scenes
 * already have. Each manager gets its own object in the world and takes its ad unit from the
 * settings. The menu part also creates the coin balance display and hands its label to
 * MyGameManager. From then on control runs through button bindings, which call a manager's or
 * gate's operation by name.
 */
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
#include "scenes/menu_widgets.h"

namespace zv::scenes {

void menuAds(World& world, GameObject& canvas, const GameSettings& settings, Button* freeCoins) {
    BannerAdManager& banner = world.create("BannerAdManager").add<BannerAdManager>();
    banner.bannerAdUnitId = settings.adUnitBanner;
    RewardedAdManager& rewarded = world.create("RewardedAdManager").add<RewardedAdManager>();
    rewarded.adUnitId = settings.adUnitRewarded;

    // The balance sits in the top left corner, a coin in front of it.
    Image& coin = ui::widget<Image>(world, canvas, "PlayerCoinsIcon", {{0, 1}, {12, -12}, {28, 28}});
    coin.sprite.name = "coin";
    // Pivot and anchor are both the top left corner, so offsets count from there: the coin spans x
    // 12 to 40 and the label starts at 42.
    coin.pivot = {0, 1};
    Text& label =
        ui::label(world, canvas, "PlayerCoinsDisplay", "", {{0, 1}, {42, -12}, {150, 28}}, 22, ui::gold);
    label.pivot = {0, 1};
    label.align = TextAlign::Left;
    MyGameManager& coins = world.create("MyGameManager").add<MyGameManager>();
    coins.PlayerCoinsDisplay = label;

    // Without the button the rewarded manager still exists, but nothing here is bound to show its
    // ad.
    if (!freeCoins) return;
    RewardedAdGate& gate = freeCoins->object().add<RewardedAdGate>();
    gate.rewardedAdManager = rewarded;
    auto& onClick = freeCoins->onClick;
    // Goes in at the front because the button's own grant is already in the list, and the gate has
    // to come before it.
    onClick.insert(onClick.begin(), Binding{Ref<Component>(gate), "ShowRewardAdWithinLimit"});
}

void levelAds(World& world, GameObject& canvas, const GameSettings& settings) {
    InterstitialAdManager& interstitial = world.create("InterstitialAdManager").add<InterstitialAdManager>();
    interstitial.interstitialAdUnitId = settings.adUnitInterstitial;
    // The path is looked up under the canvas, so the game-over panel and its button must be built
    // before this call.
    GameObject* backToMenu = canvas.transform().findChild("GameOverPanel/MainMenuGameOverPanel");
    backToMenu->get<Button>()->bind(interstitial, "ShowInterstitial");
}

} // namespace zv::scenes
