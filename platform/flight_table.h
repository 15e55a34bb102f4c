#pragma once
// The flight table: one row per flying object (platform/flight.h), its fields a structure of
// arrays: what a frame of flying reads and writes in blocks of eight rows, each field eight floats
// (`FlightBlock`, platform/row_lanes.h), the rest in arrays of their own by row.
//
// What always holds:
//   - Rows lie in the order of their components in the world's update list: a new row goes at the
//     end, a freed row stays a hole (it moves nothing and meets nothing) until the table is packed
//     (at least half of it, and 64 rows, are holes), which keeps the order. The rows of one run of a flying class therefore lie in one stretch of
//     the table, from its first component's row to its last's, with nothing else in it but holes.
//   - A flying root's position is here and nowhere else (`x`, `y`, `z`): its transform reads and
//     writes it here. A flying object under a parent keeps its position in its transform; its row
//     keeps its step and band only.
//   - `step` is the move of one frame for the frame time the world steps with, asked of the flight
//     when the row is aimed. `move` is what the straight pass adds: the step on a row that is due
//     (active, not being destroyed, started), has its step and is a root without children, and -0
//     on every other row (adding -0 leaves every float as it is, to the bit).
//   - A row that follows a shape (`shapeOf`, a slot of the shape table, whose list entry then names
//     the row) holds that shape's half sizes, size and radius, and its box (`minX` ... `maxY`) as
//     the shape table's sums give it from the position; every move writes the box again, and the
//     broadphase reads it here. A row that follows none has NaN half sizes, so its box is NaN.
//   - `attention` counts the due rows that the straight pass cannot take as they are: those whose
//     step is to be asked for first, and those that move through their transform.
//   - A flying root's pose version is its transform's own count plus the passes since its row took
//     the position (`passesSince`): every pass moves each due row of its run once, so the version
//     changes with every move; a pass over another run changes it too, which a version may do.

#include "platform/math.h"
#include "platform/row_lanes.h"

#include <cstdint>
#include <vector>

namespace zv {

class Flight;
class GameObject;
class ShapeTable;
class Transform;
class UpdateRun;
class World;
struct ShapeAround;
struct UpdateEntry;

class FlightTable {
public:
    static constexpr uint32_t none = ~uint32_t(0);

    FlightTable(World& world, ShapeTable& shapes);

    /// A new row at the end for `flight` on the object of transform `t`, which takes its position.
    uint32_t add(Flight& flight, Transform& t);
    /// The object goes: its transform takes the position and the passes back, the row is a hole.
    void release(uint32_t row);
    /// The object became active or inactive, or is being destroyed (`live` false).
    void setLive(uint32_t row, bool live);
    /// The component started.
    void started(uint32_t row);
    /// The step is asked for again before the next move.
    void reaim(uint32_t row);
    /// A move through the transform, a new parent or child: the row takes the transform's place in
    /// the hierarchy, and lets go of its shape (it may have turned or scaled).
    void moved(uint32_t row, const Transform& t);

    Vec3 position(uint32_t row) const {
        const FlightBlock& b = block(row);
        const uint32_t i = lane(row);
        return Vec3{b.x[i], b.y[i], b.z[i]};
    }
    void setPosition(uint32_t row, Vec3 p) {
        FlightBlock& b = block(row);
        const uint32_t i = lane(row);
        b.x[i] = p.x;
        b.y[i] = p.y;
        b.z[i] = p.z;
    }
    /// Passes since the row took its position (see the top).
    uint32_t passesSince(uint32_t row) const { return passes_ - passesAtTake_[row]; }
    /// The transform takes the position back (it gets a parent): answers the passes since the row
    /// took it, and the row counts from now on.
    uint32_t giveBack(uint32_t row);
    /// The row takes the position (a root again).
    void take(uint32_t row, Vec3 p);

    bool isRoot(uint32_t row) const { return !(state_[row] & underParent); }
    bool isLive(uint32_t row) const { return state_[row] & live; }
    bool follows(uint32_t row) const { return shapeOf_[row] != none; }
    /// The row follows shape slot `slot` of shape `a` centred on its position, from now on.
    void follow(uint32_t row, uint32_t slot, const ShapeAround& a);
    /// The row lets go of its shape: the shape table works it out again.
    void letGo(uint32_t row);
    /// Where the broadphase reads the shapes the rows follow.
    RowShapes rowShapes() const;

    /// Moves the due rows of a run of one flying class one frame of `deltaTime` (`Flight::fly`); a
    /// flight that ends outside its band is destroyed.
    void fly(const UpdateRun& run, float deltaTime);

    /// Packs the rows when holes are many: the rows keep their order, and the transforms, flights,
    /// update entries and shape slots that name them learn their new rows.
    void packIfSparse(std::vector<UpdateEntry>& updaters);
    size_t rowCount() const { return state_.size(); }

private:
    static constexpr uint8_t live = 1;       ///< the object is active and not being destroyed
    static constexpr uint8_t startedBit = 2; ///< the component has started
    static constexpr uint8_t due = live | startedBit;
    static constexpr uint8_t underParent = 4;  ///< not a root: it moves and is shaped as any child
    static constexpr uint8_t withChildren = 8; ///< its children follow its transform: moved there
    static constexpr uint8_t throughTransform = underParent | withChildren;
    static constexpr uint8_t aim = 16; ///< the step is asked for before the next move

    /// A row the straight pass cannot take as it is (see `attention` at the top).
    static bool needsAttention(uint8_t s) { return (s & due) == due && (s & (aim | throughTransform)); }
    static bool straight(uint8_t s) { return (s & (due | aim | throughTransform)) == due; }
    /// Sets the row's state, and what follows from it: its move and the count of rows needing
    /// attention.
    void setState(uint32_t row, uint8_t s);
    /// Asks the flight for its step and band.
    void aimRow(uint32_t row, float deltaTime);
    /// The run's rows one by one in the update list's order, with the components that have none.
    void flyInOrder(const UpdateRun& run, float deltaTime);
    /// The object of `row` goes at the end of the frame.
    void leave(uint32_t row);
    FlightBlock& block(uint32_t row) { return blocks_[row / FlightBlock::rows]; }
    const FlightBlock& block(uint32_t row) const { return blocks_[row / FlightBlock::rows]; }
    static uint32_t lane(uint32_t row) { return row % FlightBlock::rows; }
    /// Row `row` says it keeps no shape.
    void clearShape(uint32_t row);

    World* world_;
    ShapeTable* shapes_;
    std::vector<FlightBlock> blocks_; ///< by eight rows; lanes past the last row stand still and meet nothing
    // By row.
    std::vector<float> stepX_, stepY_, stepZ_;
    std::vector<float> radius_;
    std::vector<uint8_t> state_;
    std::vector<uint32_t> shapeOf_;
    std::vector<uint32_t> passesAtTake_;
    std::vector<Transform*> transform_; ///< nullptr: a hole
    std::vector<Flight*> flight_;

    uint32_t attention_ = 0;
    uint32_t holes_ = 0;
    uint32_t passes_ = 0;
    uint32_t stepBits_;             ///< the frame time the steps are for (NaN's bits at first)
    std::vector<uint32_t> outside_; ///< scratch: rows that left their band in a pass
    std::vector<uint32_t> newRow_;  ///< scratch of the packing
};

} // namespace zv
