/*
 * Shortens amounts by picking a unit at 1000, 1000000 and 1000000000, first as a number and then
 * as text. Each label function expects the value its scaling partner made from the same amount,
 * since both choose the unit by the same limits.
 */
#include "progress/shop_price.h"

#include <cstdio>

namespace zv {

float ShopPrice::convert(int cost, float previous) {
    if (cost < 1000) return previous;
    // Divides as integers before the cast, so 25999 gives 25.
    float converted = float(cost / 1000);
    if (cost < 1000000) return converted;
    converted = float(cost / 1000000);
    if (cost < 1000000000) return converted;
    return float(cost / 1000000000);
}

std::string ShopPrice::label(int cost, float converted) {
    if (cost < 1000) return std::to_string(cost);
    if (cost < 1000000) return fixed(converted, 0) + "K";
    if (cost < 1000000000) return fixed(converted, 0) + "M";
    return fixed(converted, 5) + "B";
}

double ShopPrice::scaleMoney(double money, double previous) {
    // Later tests overwrite earlier ones, so the largest fitting unit wins: 2500000 is first 2500,
    // then 2.5. Below 1000 the previous value stays and the label ignores it.
    double scaled = previous;
    if (money >= 1000) scaled = money / 1000;
    if (money >= 1000000) scaled = money / 1000000;
    if (money >= 1000000000) scaled = money / 1000000000;
    return scaled;
}

std::string ShopPrice::moneyLabel(double money, double scaled) {
    if (money < 1000) {
        // The default number format: whole amounts without decimals, others as short as exact.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.15g", money);
        return std::string("Money: ") + buffer;
    }
    if (money < 1000000) return "Money: " + fixed(scaled, 0) + "K";
    if (money < 1000000000) return "Money: " + fixed(scaled, 0) + "M";
    return "Money: " + fixed(scaled, 5) + "B";
}

std::string ShopPrice::fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

} // namespace zv
