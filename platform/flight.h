#pragma once
// Flights: components that carry their object along a straight line through world space, one
// fixed step a frame (bullets).
//
// The world keeps what a frame of flying reads and writes in one row per flying object of its
// flight table (platform/flight_table.h): the step in world axes, the band of heights the flight
// stays in, whether it is due, and a flying root's position, which lives there and nowhere else:
// the object's transform reads and writes it in the row. A run of one flying class moves its rows
// in one pass over plain arrays of floats, without reading the components or the objects; the
// shapes of the flights move with them, and the broadphase reads them in the rows too.
//
// The step is asked of the class (`flightStep`) when the flight is aimed (`reaim`, and when it
// becomes active again) and again only when the frame time changes, so its direction is turned
// by the object's rotation once when fired. An object flies with the first flying component it
// gets; one that is not a root, or has children, moves through its transform (`setPosition`).

#include "platform/component.h"
#include "platform/math.h"

#include <cstdint>
#include <limits>

namespace zv {

/// A component that flies its object. A class opts in with `flies()` and gives its step; its
/// `updateRun` calls `fly` (see `Bullets1`). A component without a row (`flies()` false, or a
/// second flying component on one object) is updated by its own `update`.
class Flight : public Component {
public:
    Flight() = default;
    /// A copy flies nowhere yet: the world gives the clone its own row.
    Flight(const Flight& other) : Component(other) {}

    /// Whether this component flies its object with a row; `update` does the work otherwise.
    virtual bool flies() const { return true; }
    /// The move of one frame of `deltaTime` game seconds in world axes, with the same sums the
    /// class's own `update` makes: the row adds it to the position as it is, so a flight lands on
    /// the same bits as a move through the transform.
    virtual Vec3 flightStep(float deltaTime) const = 0;
    /// The band of heights the flight stays in: the object is destroyed in the first frame it ends
    /// below `x` or above `y`. Read when the step is worked out.
    virtual Vec2 flightBand() const {
        return {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    }

    /// Moves every due component of a run of one flying class one frame (those with a row in
    /// their rows, the others by `update`).
    static void fly(const UpdateRun& run);
    /// A flying class's runs `fly`, unless it declares its own `updateRun` (which may ask
    /// something once for the run and then call `fly`).
    static void updateRun(const UpdateRun& run) { fly(run); }
    /// A flight without a row: one step through the transform, then the band.
    void update() override;

protected:
    /// The direction, speed or rotation changed: the step is worked out again before the next move.
    void reaim();

private:
    friend class World;
    friend class FlightTable;
    Flight* asFlight() override { return this; }
    uint32_t flightRow_ = ~uint32_t(0); ///< the world's row, or none
};

} // namespace zv
