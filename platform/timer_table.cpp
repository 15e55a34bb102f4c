#include "platform/timer_table.h"

#include "platform/component.h"
#include "platform/object.h"
#include "platform/operation.h"

#include <algorithm>

namespace zv {

void TimerTable::end(uint32_t row, Component* owner) {
    Timer& t = rows_[row];
    if (t.newerOfOwner != none)
        rows_[t.newerOfOwner].olderOfOwner = t.olderOfOwner;
    else if (owner)
        owner->timers_ = t.olderOfOwner;
    if (t.olderOfOwner != none) rows_[t.olderOfOwner].newerOfOwner = t.newerOfOwner;
    t = Timer{};
    free_.push_back(row);
}

void TimerTable::start(Component& owner, const Operation& op, double due, double period) {
    if (free_.empty()) {
        free_.push_back(uint32_t(rows_.size()));
        rows_.emplace_back();
    }
    const uint32_t row = free_.back();
    free_.pop_back();
    Timer& t = rows_[row];
    t = Timer{Ref<Component>(owner), &op, due, period, order_++};
    t.olderOfOwner = owner.timers_;
    t.running = true;
    if (owner.timers_ != none) rows_[owner.timers_].newerOfOwner = row;
    owner.timers_ = row;
    wheel_.push(TimerDue{t.due, t.order, row});
}

void TimerTable::cancel(Component& owner, std::string_view name) {
    for (uint32_t row = owner.timers_; row != none;) {
        const uint32_t older = rows_[row].olderOfOwner;
        if (name.empty() || rows_[row].op->name == name) end(row, &owner);
        row = older;
    }
}

bool TimerTable::has(const Component& owner, std::string_view name) const {
    for (uint32_t row = owner.timers_; row != none; row = rows_[row].olderOfOwner)
        if (rows_[row].op->name == name) return true;
    return false;
}

void TimerTable::fire(double gameTime) {
    // Timers started or put back during the pass go into the wheel after what it took out, so
    // they wait for the next frame.
    const double now = gameTime + dueSlack;
    const std::span<const TimerDue> due = wheel_.takeDue(now);
    // Each call reads its component and then the component's object, blocks of their own: ask for
    // the component a few timers ahead, and for its object when it is half as far.
    constexpr size_t lookAhead = 16;
    for (size_t i = 0; i < due.size(); ++i) {
        if (i + lookAhead < due.size())
            if (const Component* c = rows_[due[i + lookAhead].slot].owner.get())
                __builtin_prefetch(&c->object_);
        if (i + lookAhead / 2 < due.size())
            if (const Component* c = rows_[due[i + lookAhead / 2].slot].owner.get())
                __builtin_prefetch(c->object_); // its flags open the object's first line
        const TimerDue d = due[i];
        auto current = [&] { return rows_[d.slot].running && rows_[d.slot].order == d.order; };
        if (!current()) continue; // cancelled
        // A repeating timer that fell behind catches up here, before the next timer's turn.
        for (int calls = 0; calls < maxCatchUpCalls && current(); ++calls) {
            Timer& t = rows_[d.slot];
            if (t.due > now) break;
            Component* owner = t.owner.get();
            if (!owner) {
                end(d.slot, nullptr); // its component is gone, and the head of its list with it
                break;
            }
            if (owner->object().isBeingDestroyed()) break;
            const Operation* op = t.op;
            if (t.period < 0)
                end(d.slot, owner);
            else
                t.due += std::max(t.period, 1e-3);
            op->call(*owner, OpArg{}); // may start timers, moving the table: `t` is not used after this
        }
        if (current()) wheel_.push(TimerDue{rows_[d.slot].due, d.order, d.slot});
    }
}

void TimerTable::clear() {
    rows_.clear();
    free_.clear();
    wheel_.clear();
}

} // namespace zv
