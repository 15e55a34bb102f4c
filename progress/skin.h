#pragma once
// One plane look of the skin catalogue.

#include "platform/fields.h"
#include "platform/render.h"

namespace zv {

/// A plane skin: its price and the sprite the aircraft wears.
struct Skin {
    int cost = 0;  ///< price in coins
    Sprite sprite; ///< the plane's look
    /// Declared for whoever walks a component that holds the record.
    void fields(FieldVisitor& v) { v("cost", cost)("sprite", sprite); }
};

} // namespace zv
