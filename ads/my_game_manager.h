#pragma once
// The menu's coin label beside the banner: shows the balance from the frame it changes, and shows
// the banner.

#include "platform/component.h"

namespace zv {

class BannerAdManager;
class Text;

class MyGameManager final : public ComponentOf<MyGameManager> {
public:
    int PlayerCoins = 0;                  ///< the coin balance read at start
    Ref<Text> PlayerCoinsDisplay;         ///< the balance's label
    Ref<BannerAdManager> bannerAdManager; ///< the scene's banner manager, found at start

    /// Finds the banner manager, reads "Coins", shows the banner and sets the label.
    void start() override;
    /// Sets the label again whenever "Coins" changed.
    void update() override;
    void fields(FieldVisitor& v) override;
};

} // namespace zv
