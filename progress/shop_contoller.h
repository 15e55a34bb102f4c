#pragma once
// The plane side of a shop screen: the coin balance and a preview of the selected skin.

#include "platform/component.h"

namespace zv {

class Image;
class Text;
class SkinManager;

class ShopContoller final : public ComponentOf<ShopContoller> {
public:
    Ref<Image> selectedSkin;                  ///< the preview
    Ref<Text> coinsText;                      ///< the balance
    const SkinManager* skinManager = nullptr; ///< the plane-skin catalogue

    /// Balance and preview, so a purchase or selection shows in the next frame.
    void update() override;
    /// Starts a level (the name is the scene data's).
    void LoadMenu();
    Operations operations() const override;
    void fields(FieldVisitor& v) override { v("selectedSkin", selectedSkin)("coinsText", coinsText); }
};

} // namespace zv
