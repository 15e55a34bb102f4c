#pragma once
// The loops over rows of floats that run every frame for every flying bullet: the flights' move
// and the broadphase's one-against-many test. They run at the widest lanes the machine offers: 8
// (AVX2, when the processor has it, chosen at run time), 4 (SSE2) or one at a time (the web
// build). They only add and compare, and every lane does exactly what one float at a time does
// (no multiply-add is fused anywhere), so every width gives the same bits and the same answers.

#include "platform/broadphase.h"

#include <cstdint>
#include <vector>

namespace zv {

/// How many rows one step of the loops takes.
enum class LaneWidth : uint8_t { one = 1, four = 4, eight = 8 };
/// The widest this machine and build can run.
LaneWidth widestLanes();
/// The width the loops run at: the widest, unless `useLanes` asked for less.
LaneWidth lanes();
/// Runs the loops at `width` (at most the widest) from now on, process-wide: for tests and
/// benchmarks that compare widths.
void useLanes(LaneWidth width);

/// Eight rows of the flight table (platform/flight_table.h) that a frame of flying reads and
/// writes: each field is eight floats, row `r`'s in lane `r % 8` of block `r / 8`. A pass reads
/// each field of eight rows as one vector, and every field of a block from one pointer.
struct alignas(32) FlightBlock {
    static constexpr uint32_t rows = 8;
    float x[rows], y[rows], z[rows];             ///< the position
    float moveX[rows], moveY[rows], moveZ[rows]; ///< what a pass adds (-0 on a row that stands still)
    float low[rows], high[rows];                 ///< the band of heights the flight stays in
    float halfX[rows], halfY[rows];              ///< of the shape the row keeps (NaN: none)
    float sizeX[rows], sizeY[rows];
    float minX[rows], minY[rows], maxX[rows], maxY[rows]; ///< that shape's box
};

/// Shapes kept in the flight table's rows, for the broadphase (`Broadphase::findPairs`).
struct RowShapes {
    const FlightBlock* blocks = nullptr;
    const float* radius = nullptr;   ///< by row: > 0 a circle
    const uint32_t* shape = nullptr; ///< by row: its index in the shape list
    /// The shape of `row` as the list would hold it (layer and mask are the list's).
    BroadShape at(uint32_t row) const {
        const FlightBlock& b = blocks[row / FlightBlock::rows];
        const uint32_t lane = row % FlightBlock::rows;
        BroadShape s;
        s.box = Rect{b.minX[lane], b.minY[lane], b.sizeX[lane], b.sizeY[lane]};
        s.center = Vec2{b.x[lane], b.y[lane]};
        s.radius = radius[row];
        return s;
    }
};

/// Rows `begin` to `end` (not included) move by their move and their boxes follow (the lowest
/// corner is the position less the half size, the highest that corner plus the size); the rows
/// that end below `low` or above `high` are added to `outside`, in order.
void flyRows(FlightBlock* blocks, uint32_t begin, uint32_t end, std::vector<uint32_t>& outside);

/// Adds to `hits`, in order, the rows of `stretches` whose box meets `box` (touching counts): the
/// comparisons of two boxes of the list, on the rows' packed corners.
void rowsMeeting(const RowShapes& rows, const Rect& box, const std::vector<Stretch>& stretches,
                 std::vector<uint32_t>& hits);

} // namespace zv
