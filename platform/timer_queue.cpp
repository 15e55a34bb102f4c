#include "platform/timer_queue.h"

#include <algorithm>

namespace zv {

namespace {
bool dueBefore(const TimerDue& x, const TimerDue& y) {
    return x.due != y.due ? x.due < y.due : x.order < y.order;
}
} // namespace

TimerQueue::TimerQueue() : slots_(slotCount) {}

void TimerQueue::refill(Slot& slot) {
    if (spare_.empty()) return;
    slot.places.swap(spare_.back());
    spare_.pop_back();
}

void TimerQueue::takeFrom(Slot& slot, double now) {
    if (!(slot.earliest <= now)) return;
    std::vector<TimerDue>& places = slot.places;
    double earliest = never;
    size_t kept = 0;
    for (const TimerDue& p : places) {
        if (p.due <= now) {
            due_.push_back(p);
        } else {
            places[kept++] = p; // a later turn, or later in the slot than this frame reached
            earliest = std::min(earliest, p.due);
        }
    }
    places.resize(kept);
    slot.earliest = earliest;
    if (kept == 0) { // the buffer goes to the next slot that fills, so the wheel holds few of them
        spare_.emplace_back();
        spare_.back().swap(places);
    }
}

std::span<const TimerDue> TimerQueue::takeDue(double now) {
    due_.clear();
    const int64_t last = std::max(tickOf(now), cursor_);
    const int64_t end = std::min(last, cursor_ + int64_t(wrap)); // a whole turn at most
    for (int64_t tick = cursor_; tick <= end; ++tick) takeFrom(slots_[size_t(tick) & wrap], now);
    cursor_ = last;
    if (!std::is_sorted(due_.begin(), due_.end(), dueBefore)) std::sort(due_.begin(), due_.end(), dueBefore);
    return due_;
}

void TimerQueue::clear() {
    for (Slot& slot : slots_) {
        if (slot.places.capacity() != 0) {
            spare_.emplace_back();
            spare_.back().swap(slot.places);
            spare_.back().clear();
        }
        slot.earliest = never;
    }
    due_.clear();
}

} // namespace zv
