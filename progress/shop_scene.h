#pragma once
// The shop screen's own buttons: back to the menu, and the gems button.

#include "platform/component.h"

namespace zv {

class AudioSource;

class ShopScene final : public ComponentOf<ShopScene> {
public:
    Ref<AudioSource> clickSound; ///< button click

    /// Click, then the main menu.
    void MainMenuButton();
    /// Adds one to "Gems"; shows no ad and grants no coins.
    void RewardedAd();
    Operations operations() const override;
    void fields(FieldVisitor& v) override { v("clickSound", clickSound); }
};

} // namespace zv
