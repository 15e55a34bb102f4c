#pragma once
// Finds overlapping pairs among many shapes without testing every pair: a uniform grid hashed
// into buckets, plus a list for shapes that span many cells, tested against everything.
// Buffers are kept between calls, so a steady scene allocates nothing per frame.

#include "platform/math.h"

#include <cstdint>
#include <vector>

namespace zv {

/// A shape for the broadphase: its bounding box and, for circles, centre and radius.
struct BroadShape {
    Rect box;
    Vec2 center{0, 0};
    float radius = 0; ///< > 0: a circle; 0: the box itself is the shape
    uint32_t layerBit = 1;
    uint32_t mask = 0xffffffffu;
};

/// Two shape indices, first < second.
struct ShapePair {
    uint32_t a = 0, b = 0;
    friend bool operator==(ShapePair, ShapePair) = default;
    friend bool operator<(ShapePair x, ShapePair y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
};

/// Exact overlap test of two broadphase shapes (touching edges count as overlapping).
bool shapesOverlap(const BroadShape& x, const BroadShape& y);

/// Shapes are filed by cell and layer, and each shape looks only at the layers its mask names, so
/// many shapes that cannot touch each other (a screen full of enemy bullets) cost next to nothing.
class Broadphase {
public:
    /// Side of a grid cell in world units; shapes wider than `largeCells` cells go to the
    /// large list.
    float cellSize = 0.5f;
    int largeCells = 8;

    /// All overlapping, layer-compatible pairs of `shapes`, sorted, each once.
    void findPairs(const std::vector<BroadShape>& shapes, std::vector<ShapePair>& pairs);

private:
    struct Entry {
        uint32_t bucket;
        uint32_t shape;
        int32_t cx, cy; ///< the cell itself: buckets also hold other cells that hash alike
        uint32_t layer; ///< index of the shape's (lowest) layer bit
    };
    std::vector<Entry> entries_, sorted_;
    std::vector<int32_t> cornerX_, cornerY_; ///< per shape, its lowest cell
    std::vector<uint8_t> isLarge_;
    std::vector<uint32_t> bucketStart_;
    std::vector<uint32_t> large_;
    std::vector<uint32_t> cursor_;
};

/// Reference answer for tests: every pair tested.
void bruteForcePairs(const std::vector<BroadShape>& shapes, std::vector<ShapePair>& pairs);

} // namespace zv
