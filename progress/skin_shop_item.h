#pragma once
// A shop tile that sells one plane skin: its picture, its price and buy button, and what state the
// item is in. Plane and map tiles share one implementation (shop_items.cpp).

#include "platform/component.h"
#include "progress/catalogue.h"

namespace zv {

class Button;
class Text;
class TimedNotice;

class SkinShopItem final : public ComponentOf<SkinShopItem> {
public:
    const SkinManager* skinManager = nullptr; ///< the catalogue asset
    int skinIndex = 0;                        ///< which item this tile sells; must lie inside the catalogue
    Ref<Button> buyButton;                    ///< hidden once the item is owned
    Ref<Text> costText;                       ///< the price, written while the item is locked
    Skin skin;                                ///< the item, taken at start
    float coinsValueConverter = 0;            ///< the price in thousands, millions or billions
    Ref<Text> stateText;                      ///< "IN USE" or "OWNED" once bought (empty when locked)
    Ref<TimedNotice> notice;                  ///< tells the player why a purchase was refused

    /// Takes the item already, so a press before the first frame never buys a blank record.
    void awake() override;
    /// Fills the tile from the catalogue and the store.
    void start() override;
    /// Keeps the state label up to date.
    void update() override;
    /// Sets `coinsValueConverter` from the item's cost.
    void CashConverter();
    /// Selects the item if it is unlocked.
    void OnSkinPressed();
    /// Buys, unlocks and selects the item when the balance allows and it is not owned yet.
    void OnBuyButtonPressed();
    Operations operations() const override;
    void fields(FieldVisitor& v) override {
        v("skinIndex", skinIndex)("buyButton", buyButton)("costText", costText)("skin", skin);
        v("coinsValueConverter", coinsValueConverter)("stateText", stateText)("notice", notice);
    }
};

} // namespace zv
