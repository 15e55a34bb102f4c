#pragma once
// How the shop writes prices and money: thousands, millions and billions shortened to K, M and B.

#include <string>

namespace zv {

class ShopPrice {
public:
    /// A tile's `CashConverter`: the cost in whole thousands, millions or billions (integer
    /// division, so truncated); below 1000 the previous value stays.
    static float convert(int cost, float previous);
    /// A tile's price label after `convert`: plain digits below 1000, then "25K", "2M",
    /// "2.00000B" (billions keep five decimals).
    static std::string label(int cost, float converted);
    /// `ValueHandler`'s scale: the amount in thousands, millions or billions, fractions kept.
    static double scaleMoney(double money, double previous);
    /// `ValueHandler`'s label: "Money: 100", "Money: 2K" (rounded), "Money: 1.50000B".
    static std::string moneyLabel(double money, double scaled);
    /// `value` in fixed-point with `decimals` decimals ("F0", "F5").
    static std::string fixed(double value, int decimals);
};

} // namespace zv
