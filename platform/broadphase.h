#pragma once
// Finds overlapping pairs among many shapes without testing every pair.
//
// Shapes are sorted by layer first, and only layers whose masks let them meet are paired. When
// one side of a pair of layers holds only a handful of shapes (the aircraft against every enemy
// bullet), each of them is tested directly against the other side. Two crowded sides meet on a
// uniform grid of cells hashed into buckets; a shape that spans very many cells stays off the
// grid and is tested directly. A layer's grid changes only where its shapes moved to other cells
// (their entries are taken out and the new ones merged in, in one pass in order); it is filed
// afresh when most of it changed. The lists of each layer's shapes are kept between calls too and
// change only where a shape's layer, mask or keeper did (found by a scan, or told by the caller).
// Buffers are kept between calls, so a steady scene allocates nothing per frame.
//
// A shape may be kept in a row of someone else's table (`RowShapes`: the world's flights) instead
// of in the list: its list entry then holds only its layer, mask and row, and its box is read from
// the row's packed corners. Such shapes are tested in the order of their rows, and the pairs they
// make are put in the order the list would have given them: the answer is the same, pair for pair
// and in the same order, as with every shape in the list.

#include "platform/math.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zv {

/// A shape for the broadphase: its bounding box and, for circles, centre and radius.
struct BroadShape {
    static constexpr uint32_t inList = ~uint32_t(0);
    Rect box;
    Vec2 center{0, 0};
    float radius = 0;      ///< > 0: a circle; 0: the box itself is the shape
    uint32_t layerBit = 1; ///< 0: the shape takes no part
    uint32_t mask = 0xffffffffu;
    uint32_t row = inList; ///< the row of `RowShapes` that keeps the box, or `inList`: the fields above
};

/// Consecutive indices: `count` from `first` on.
struct Stretch {
    uint32_t first, count;
};

/// Shapes kept in rows by their movers (platform/row_lanes.h).
struct RowShapes;

/// Two shape indices, first < second.
struct ShapePair {
    uint32_t a = 0, b = 0;
    friend bool operator==(ShapePair, ShapePair) = default;
    friend bool operator<(ShapePair x, ShapePair y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
};

/// Exact overlap test of two broadphase shapes (touching edges count as overlapping).
bool shapesOverlap(const BroadShape& x, const BroadShape& y);

class Broadphase {
public:
    /// Side of a grid cell in world units.
    float cellSize = 0.5f;
    /// Shapes wider than this many cells (either way) stay off the grid.
    int largeCells = 8;
    /// A side of a pair of layers with at most this many shapes is tested directly.
    int smallSide = 16;

    /// Whether `findPairs` sorts its answer; the world sorts its contacts by itself.
    bool sortPairs = true;

    /// All overlapping, layer-compatible pairs of `shapes`, each once; sorted if `sortPairs`.
    void findPairs(const std::vector<BroadShape>& shapes, std::vector<ShapePair>& pairs);
    /// The same, told which shapes' layer, mask or row may have changed since the last call
    /// (`changed`, in any order, repeats allowed; emptied): every other shape is taken to be filed
    /// as it was. A new shape past the last call's count is new, and must be listed if it takes
    /// part. Shapes with a row read their boxes from `rows`.
    void findPairs(const std::vector<BroadShape>& shapes, std::vector<uint32_t>& changed,
                   std::vector<ShapePair>& pairs, const RowShapes* rows = nullptr);

private:
    static constexpr int layerCount = 32;
    struct Cells {
        int32_t x0, y0, x1, y1;
        friend bool operator==(Cells, Cells) = default;
    };
    /// One cell a shape covers. A grid's entries are kept sorted by bucket, then shape, then
    /// cell row and column: the order a fresh filing gives them, so that moving shapes keep
    /// the pairs in the order a fresh filing would find them.
    struct Entry {
        uint32_t bucket; ///< the cell's hash bucket
        uint32_t shape;
        int32_t cx, cy;           ///< the cell itself: buckets also hold other cells that hash alike
        int32_t cornerX, cornerY; ///< the shape's lowest cell
    };
    /// One layer's shapes filed by cell.
    struct Grid {
        std::vector<uint32_t> filed;       ///< shapes on the grid, in index order
        std::vector<Cells> cells;          ///< their cells, as filed
        std::vector<uint32_t> large;       ///< shapes too wide for the grid
        std::vector<Entry> entries;        ///< sorted as said at `Entry`
        std::vector<uint32_t> bucketStart; ///< where each bucket begins, when `indexed`
        uint32_t bucketMask = 0;
        bool built = false;   ///< `entries` match `filed` and `cells`
        bool indexed = false; ///< `bucketStart` matches `entries`
    };

    /// A shape's layer bit, mask and row as the member lists know it.
    struct Filed {
        uint32_t layerBit = 0, mask = 0, row = BroadShape::inList;
    };
    /// What one call reads: the list and the rows.
    struct Shapes {
        const std::vector<BroadShape>& list;
        const RowShapes* rows; ///< none when no shape is kept in rows
        /// Shape `i` as the list would hold it.
        BroadShape at(uint32_t i) const;
    };
    /// Takes the shapes whose layer, mask or row changed since the last call into the member
    /// lists: those of `changed` when given, else any.
    void followChanges(const std::vector<BroadShape>& shapes, std::vector<uint32_t>* changed);
    /// Pairs of the member lists as they now are.
    void pairLayers(const Shapes& shapes, std::vector<ShapePair>& pairs);
    /// Notes that shape `i` is now filed as `now`; answers the layers it left or joined.
    uint32_t moveShape(uint32_t i, Filed now);
    /// Counts a shape of `layer` with `mask` in (`by` 1) or out (`by` -1) of the layer's mask.
    void countMask(int layer, uint32_t mask, int by);
    /// Merges `joining` into `members` and takes `leaving` out (all three in order; the two are
    /// emptied), and finds the stretches again.
    static void mergeMembers(std::vector<uint32_t>& members, std::vector<uint32_t>& joining,
                             std::vector<uint32_t>& leaving, std::vector<Stretch>& stretches,
                             std::vector<uint32_t>& scratch);
    /// Every member of `layer`, in the list or in rows, by shape index.
    const std::vector<uint32_t>& allMembers(const Shapes& shapes, int layer);
    size_t memberCount(int layer) const {
        return members_[size_t(layer)].size() + rowMembers_[size_t(layer)].size();
    }
    void fileLayer(const Shapes& shapes, int layer);
    /// Files every shape of the grid afresh (a counting sort by bucket).
    void refileAll(Grid& g);
    /// Takes out the entries of shapes that left or changed cells and merges in their new ones.
    void refileChanged(Grid& g, size_t shapeCount);
    void indexBuckets(Grid& g);
    void pairDirect(const Shapes& shapes, int a, int b, std::vector<ShapePair>& pairs);
    /// Pairs of two filed layers (or one with itself); indexes the grid it looks into if needed.
    void pairOnGrid(const Shapes& shapes, int a, int b, std::vector<ShapePair>& pairs);

    std::vector<Filed> filed_;                                        ///< by shape index
    std::array<std::vector<uint32_t>, layerCount> members_;           ///< list shapes of each layer, in order
    std::array<std::vector<Stretch>, layerCount> stretches_;          ///< each layer's members, as stretches
    std::array<std::vector<uint32_t>, layerCount> joiners_, leavers_; ///< this call's changes, index order
    // The shapes of each layer kept in rows: their rows, in order, and as stretches.
    std::array<std::vector<uint32_t>, layerCount> rowMembers_;
    std::array<std::vector<Stretch>, layerCount> rowStretches_;
    std::array<std::vector<uint32_t>, layerCount> rowJoiners_, rowLeavers_; ///< this call's changes of rows
    std::array<std::vector<uint32_t>, layerCount> allMembers_;              ///< scratch of `allMembers`
    std::vector<uint32_t> hitRows_;                                         ///< scratch of the direct test
    std::vector<ShapePair> onePairs_;                            ///< the pairs of one shape, to order
    std::array<std::array<int32_t, 32>, layerCount> maskBits_{}; ///< by layer: members holding each mask bit
    std::array<uint32_t, layerCount> masks_{};                   ///< union of each layer's masks
    uint32_t present_ = 0;                                       ///< layers with members
    std::array<Grid, layerCount> grids_;
    std::vector<Cells> scratchCells_;
    std::vector<uint32_t> scratchFiled_, cursor_, scratchMembers_;
    std::vector<Entry> added_, merged_;
    std::vector<uint32_t> leaving_; ///< per shape: the refile that takes its old entries out
    uint32_t refile_ = 0;
};

/// Reference answer for tests: every pair tested.
void bruteForcePairs(const std::vector<BroadShape>& shapes, std::vector<ShapePair>& pairs);

} // namespace zv
