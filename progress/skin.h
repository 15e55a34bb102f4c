#pragma once
// One plane look of the skin catalogue.

#include "platform/render.h"

namespace zv {

/// A plane skin: its price and the sprite the aircraft wears.
struct Skin {
    int cost = 0;  ///< price in coins
    Sprite sprite; ///< the plane's look
};

} // namespace zv
