#pragma once
// One map of the map catalogue.

#include "platform/fields.h"
#include "platform/render.h"

namespace zv {

/// A map: its price, a picture of it and the background material it shows.
struct MapsSkin {
    int cost = 0;      ///< price in coins
    Sprite sprite;     ///< a picture of the map; nothing reads it
    Material material; ///< the background shown for this map
    /// Declared for whoever walks a component that holds the record.
    void fields(FieldVisitor& v) { v("cost", cost)("sprite", sprite)("material", material); }
};

} // namespace zv
