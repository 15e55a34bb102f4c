#pragma once
// The map side of a shop screen: the coin balance and a preview of the selected map.

#include "platform/component.h"

namespace zv {

class Image;
class Text;
class MapsSkinManager;

class MapsShopController final : public ComponentOf<MapsShopController> {
public:
    Ref<Image> mapsSelectedSkin;                      ///< the preview
    Ref<Text> coinsText;                              ///< the balance
    const MapsSkinManager* mapsSkinManager = nullptr; ///< the map catalogue

    /// Balance and preview, so a purchase or selection shows in the next frame.
    void update() override;
    /// Starts a level (the name is the scene data's).
    void LoadMenu();
    Operations operations() const override;
    void fields(FieldVisitor& v) override { v("mapsSelectedSkin", mapsSelectedSkin)("coinsText", coinsText); }
};

} // namespace zv
