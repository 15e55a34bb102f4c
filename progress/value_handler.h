#pragma once
// A money label that counts up by a fixed amount per click, shortened to K, M and B.

#include "platform/component.h"

namespace zv {

class Text;

class ValueHandler final : public ComponentOf<ValueHandler> {
public:
    double moneyConverter = 0; ///< `money` in thousands, millions or billions
    double money = 0;          ///< the amount; 100 from start
    int clickValue = 0;        ///< added per click; 100 from start
    Ref<Text> moneyText;       ///< "Money: 2K"

    void start() override;
    /// Refreshes the label.
    void update() override;
    /// Sets `moneyConverter` from `money`.
    void CashConverter();
    /// Adds `clickValue` to `money`.
    void ClickButton();
    Operations operations() const override;
    void fields(FieldVisitor& v) override {
        v("moneyConverter", moneyConverter)("money", money)("clickValue", clickValue)("moneyText", moneyText);
    }
};

} // namespace zv
