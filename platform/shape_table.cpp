#include "platform/shape_table.h"

#include "platform/collider_shape.h"
#include "platform/flight_table.h"
#include "platform/object.h"
#include "platform/physics2d.h"
#include "platform/row_lanes.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace zv {

ShapeTable::ShapeTable() {
    broadphase_.sortPairs = false; // contacts go out in the order the pairs are found
}

uint32_t ShapeTable::slotOf(const Collider2D& c) const {
    if (c.id_.index >= slotOfHandle_.size()) return none; // not in the scene (a template's)
    const uint32_t slot = slotOfHandle_[c.id_.index];
    return slot != none && slots_[slot].collider == &c ? slot : none;
}

void ShapeTable::add(Collider2D& c) {
    if (free_.empty()) {
        free_.push_back(uint32_t(slots_.size()));
        slots_.emplace_back();
    }
    // The lowest free slot: which slots a scene's colliders take follows the scene alone, not
    // what earlier scenes freed, so a run plays the same in a world that ran others before it.
    std::pop_heap(free_.begin(), free_.end(), std::greater<>());
    const uint32_t slot = free_.back();
    free_.pop_back();
    if (shapes_.size() <= slot) {
        shapes_.resize(size_t(slot) + 1);
        followed_.resize((size_t(slot) + 8) / 8 * 8); // whole words of eight, for the refresh
    }
    Slot& s = slots_[slot];
    s = Slot{};
    s.collider = &c;
    s.object = c.object_;
    s.id = c.id_.packed();
    s.circle = dynamic_cast<const CircleCollider2D*>(&c) != nullptr;
    const Transform& t = c.object_->transform_;
    if (t.inFlight_) s.flightRow = t.flightRow_;
    file(shapes_[slot], slot, 0, shapes_[slot].mask);
    followed_[slot] = 0;
    if (slotOfHandle_.size() <= c.id_.index) slotOfHandle_.resize(size_t(c.id_.index) + 1, none);
    slotOfHandle_[c.id_.index] = slot;
}

void ShapeTable::changed(const Collider2D& c, FlightTable& flights) {
    const uint32_t slot = slotOf(c);
    if (slot == none) return;
    Slot& s = slots_[slot];
    s.known = false;
    if (followed_[slot]) flights.letGo(s.flightRow);
}

void ShapeTable::flightMade(const GameObject& o, uint32_t row) {
    for (auto& other : o.components_)
        if (Collider2D* col = other->asCollider())
            if (const uint32_t slot = slotOf(*col); slot != none) slots_[slot].flightRow = row;
}

void ShapeTable::removeGone(FlightTable& flights) {
    for (const uint32_t i : going_) {
        if (followed_[i]) flights.letGo(slots_[i].flightRow);
        slots_[i] = Slot{};
        file(shapes_[i], i, 0, shapes_[i].mask);
        free_.push_back(i);
        std::push_heap(free_.begin(), free_.end(), std::greater<>());
    }
    going_.clear();
}

void ShapeTable::letGo(uint32_t slot) {
    followedCount_ -= followed_[slot];
    followed_[slot] = 0;
    BroadShape& s = shapes_[slot];
    // Its box is worked out again by the next refresh, before the broadphase reads it.
    file(s, slot, s.layerBit, s.mask);
}

void ShapeTable::rowsMoved(const std::vector<uint32_t>& newRow) {
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (slot.flightRow == none) continue;
        slot.flightRow = newRow[slot.flightRow];
        if (followed_[i]) file(shapes_[i], uint32_t(i), shapes_[i].layerBit, shapes_[i].mask, slot.flightRow);
    }
}

[[gnu::always_inline]] inline void ShapeTable::refreshSlot(FlightTable& flights, size_t i,
                                                           const Slot* ahead) {
    if (ahead)
        if (const Collider2D* c = ahead->collider) {
            __builtin_prefetch(&c->offset_);                                 // the collider's fields
            if (ahead->flightRow == none) __builtin_prefetch(ahead->object); // the object's flags and pose
        }
    Slot& slot = slots_[i];
    BroadShape& s = shapes_[i];
    const Collider2D* c = slot.collider;
    if (!c) return; // free slots keep layerBit 0
    const uint32_t layerBit = 1u << (unsigned(c->layer_) & 31u);
    if (const uint32_t row = slot.flightRow; row != none && flights.isRoot(row)) {
        // A flying root: its row's position and flags. The row follows the shape from now on,
        // unless it follows another collider of the object already or the shape's centre is off
        // the position.
        if (!slot.awoken) slot.awoken = c->awoken_;
        if (!flights.isLive(row) || !slot.awoken) return file(s, uint32_t(i), 0, s.mask);
        const Transform& t = slot.object->transform_;
        const ShapeAround a = c->around(t.localRotation_, t.localScale_, slot.circle);
        slot.known = false;
        if (!flights.follows(row) && !a.offset) {
            flights.follow(row, uint32_t(i), a);
            followed_[i] = 1;
            ++followedCount_;
            return file(s, uint32_t(i), layerBit, c->mask_, row);
        }
        const Vec3 p = flights.position(row);
        placeShape(s, a, Vec2{p.x, p.y});
        return file(s, uint32_t(i), layerBit, c->mask_);
    }
    const GameObject& o = *slot.object;
    // Being awoken only ever turns on: once the slot saw it, it reads it no more.
    if (!slot.awoken) slot.awoken = c->awoken_;
    if (!o.activeInHierarchy_ || o.beingDestroyed_ || !slot.awoken) return file(s, uint32_t(i), 0, s.mask);
    const Transform& t = o.transform_;
    if (!t.parent_) {
        // A root's shape is a few sums: cheaper than asking whether it changed.
        c->shapeInto(s, t, slot.circle);
        slot.known = false;
    } else if (!slot.known || slot.poseVersion != t.poseVersion_) {
        c->shapeInto(s, t, slot.circle);
        slot.known = true;
        slot.poseVersion = t.poseVersion_;
    }
    file(s, uint32_t(i), layerBit, c->mask_);
}

void ShapeTable::refresh(FlightTable& flights) {
    // What decides taking part and the shape is read again every frame for roots; a collider's
    // setters, the transform and the activity say when the others changed.
    const size_t slotCount = slots_.size();
    constexpr size_t lookAhead = 32;
    // Nothing in this loop resizes the tables.
    const Slot* const slots = slots_.data();
    const uint8_t* const followed = followed_.data();
    // Followed slots come in long stretches (a pool's bullets): passed a word of eight at a time,
    // four words when all four are followed.
    if (followedCount_ == 0) { // a scene without flights: every slot
        for (size_t i = 0; i < slotCount; ++i)
            refreshSlot(flights, i, i + lookAhead < slotCount ? &slots[i + lookAhead] : nullptr);
        return;
    }
    constexpr uint64_t allFollowed = 0x0101010101010101u;
    const size_t words = followed_.size() / 8;
    auto word = [followed](size_t w) {
        uint64_t eight;
        std::memcpy(&eight, followed + w * 8, 8);
        return eight;
    };
    for (size_t w = 0; w < words; ++w) {
        if (w + 4 <= words && (word(w) & word(w + 1) & word(w + 2) & word(w + 3)) == allFollowed) {
            w += 3;
            continue;
        }
        if (word(w) == allFollowed) continue;
        const size_t wordEnd = std::min(slotCount, w * 8 + 8);
        for (size_t i = w * 8; i < wordEnd; ++i)
            if (!followed[i])
                refreshSlot(flights, i, i + lookAhead < slotCount ? &slots[i + lookAhead] : nullptr);
    }
}

void ShapeTable::findNewPairs(const FlightTable& flights) {
    const RowShapes rows = flights.rowShapes();
    broadphase_.findPairs(shapes_, refiled_, pairs_, &rows);
    // New contacts: in this frame's pairs and not in the last frame's. They are delivered in the
    // order of the pair list, which follows the slots: handle ids depend on what else the process
    // ran before, and must not decide which contact comes first.
    contacts_.clear();
    enters_.clear();
    constexpr size_t lookAhead = 32;
    const size_t pairCount = pairs_.size();
    for (size_t i = 0; i < pairCount; ++i) {
        // The upper slots of a pair list lie all over the table: ask for them a few pairs ahead.
        if (i + lookAhead < pairCount) __builtin_prefetch(&slots_[pairs_[i + lookAhead].b]);
        const ShapePair& p = pairs_[i];
        const Slot& a = slots_[p.a];
        const Slot& b = slots_[p.b];
        if (a.object == b.object) continue;
        contacts_.insert(p.b, a.id, b.id);
        if (!previousContacts_.contains(p.b, a.id, b.id)) enters_.emplace_back(a.collider, b.collider);
    }
    std::swap(contacts_, previousContacts_);
}

} // namespace zv
