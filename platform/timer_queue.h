#pragma once
// Where the world's running timers wait for their due time: a wheel of slots, each 1/64 of a game
// second wide. A timer's place goes into the slot of its due time (its exact due kept with it); a
// frame visits the slots that game time passed since the last frame and takes out what is due.
// Places due in a later turn of the wheel stay where they are, and a slot whose earliest place is
// not due yet is passed over at once, so a long delay is looked at only when its slot holds
// something due.
//
// Start, cancel and fire cost the same at any number of timers: a place goes into its slot at the
// end, and what a frame takes out comes in due order nearly always (repeating timers go back in
// the order they fired, new ones in the order they were started), so it is only checked, and
// sorted only when it is not. A frame that passes more than a whole turn visits each slot once.
// Cancelling is the table's business: the place stays and is dropped when it comes up.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace zv {

/// A timer's place in the queue: when it is due, when it was started, and its row in the table.
struct TimerDue {
    double due = 0;     ///< game seconds
    uint64_t order = 0; ///< the start count: due timers of the same time fire by it
    uint32_t slot = 0;  ///< the row of the world's timer table
};

class TimerQueue {
public:
    /// Game seconds one slot of the wheel spans.
    static constexpr double slotSeconds = 1.0 / 64;
    /// Slots in the wheel (a power of two): one turn is 16 game seconds.
    static constexpr uint32_t slotCount = 1024;

    /// An empty wheel at game time 0.
    TimerQueue();

    /// Queues a place. One due before the last `takeDue`'s time comes out at the next one.
    void push(TimerDue place) {
        // A place due before the cursor goes into the cursor's slot, which the next frame visits.
        Slot& slot = slots_[size_t(std::max(tickOf(place.due), cursor_)) & wrap];
        if (slot.places.capacity() == 0) refill(slot);
        slot.places.push_back(place);
        slot.earliest = std::min(slot.earliest, place.due);
    }
    /// Takes out every place due by `now`, ordered by due time, then by start order. The span
    /// holds until the next `takeDue` or `clear`; places pushed meanwhile wait for a later one.
    std::span<const TimerDue> takeDue(double now);
    /// Drops every place (the buffers stay for reuse).
    void clear();

private:
    static constexpr size_t wrap = slotCount - 1;
    static_assert((slotCount & wrap) == 0, "the wheel wraps by a mask");
    static constexpr double never = std::numeric_limits<double>::infinity();

    struct Slot {
        std::vector<TimerDue> places;
        double earliest = never; ///< the earliest due among `places`
    };
    /// The slot number (not yet wrapped round the wheel) that holds a due time. Beyond about 2^62
    /// slots (or not a number) a due time is parked in one far slot that no frame's time reaches.
    static int64_t tickOf(double due) {
        constexpr double far = 0x1p62;
        const double tick = due / slotSeconds; // exact: the width is a power of two
        if (!(tick < far)) return int64_t(far);
        return tick > 0 ? int64_t(tick) : 0; // rounding towards zero floors what is not negative
    }
    /// Gives an empty slot a spare buffer, if there is one.
    void refill(Slot& slot);
    void takeFrom(Slot& slot, double now);

    std::vector<Slot> slots_;
    std::vector<std::vector<TimerDue>> spare_; ///< buffers of slots that ran empty, for reuse
    std::vector<TimerDue> due_;                ///< what the last `takeDue` took out
    int64_t cursor_ = 0;                       ///< the slot number of the last `takeDue`'s time
};

} // namespace zv
