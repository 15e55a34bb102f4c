#pragma once
// The world's running timers (`Component::invoke`, `invokeRepeating`): a table of rows, and the
// wheel (platform/timer_queue.h) that holds each running timer's place by due time.
//
// What always holds:
//   - A running timer has one row, `running`, with its component, operation, due time, period
//     and start order; its place in the wheel carries the same due time and order.
//   - A component's running timers are a list through the rows, newest first: the component holds
//     the row of its newest (`Component::timers_`, none when it runs none), and each row its
//     newer and older neighbour. Cancelling, asking and firing read that component's rows alone.
//   - A row that ends (fired once, cancelled, or its component gone) is free at once and may hold
//     another timer; its old place stays in the wheel and is dropped when it comes up, because the
//     row no longer runs or runs a timer of another start order.
//   - Timers due in one frame fire by due time, then by start order; one started or put back
//     during the firing waits for the next frame. A repeating timer that fell behind catches up
//     (at most `maxCatchUpCalls` calls a frame) before the timers due after its first late call.
//   - A due time counts as reached to within `dueSlack` game seconds.

#include "platform/handle.h"
#include "platform/timer_queue.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace zv {

class Component;
struct Operation;

class TimerTable {
public:
    /// Game seconds by which a due time may be missed and still count as reached: 180 frames of
    /// 1/60 s reach 3 s.
    static constexpr double dueSlack = 1e-6;
    /// Calls of one repeating timer in one frame, at most.
    static constexpr int maxCatchUpCalls = 64;

    /// Starts a timer of `op` on `owner`, first due at `due` and then every `period` game seconds
    /// (one-shot when `period` < 0).
    void start(Component& owner, const Operation& op, double due, double period);
    /// Ends every timer of `owner` called `name` (every one when `name` is empty).
    void cancel(Component& owner, std::string_view name);
    /// Whether `owner` runs a timer called `name`.
    bool has(const Component& owner, std::string_view name) const;
    /// Fires every timer due by game time `now`, in order (see the top).
    void fire(double now);
    /// Drops every timer; the owners' lists are the caller's to forget.
    void clear();

private:
    static constexpr uint32_t none = ~uint32_t(0); ///< the end of a component's list
    struct Timer {
        Ref<Component> owner;
        const Operation* op = nullptr;
        double due = 0;
        double period = -1; ///< < 0: one-shot
        uint64_t order = 0; ///< when it was started; a row's timers tell apart by it
        uint32_t newerOfOwner = none, olderOfOwner = none;
        bool running = false;
    };
    /// Frees row `row`, taking it out of its owner's list (`owner` nullptr: the owner is gone).
    void end(uint32_t row, Component* owner);

    std::vector<Timer> rows_;
    std::vector<uint32_t> free_; ///< rows free for new timers
    TimerQueue wheel_;           ///< every running timer's place, by due time
    uint64_t order_ = 0;
};

} // namespace zv
