#pragma once
// The shape table: one slot per collider of the scene, its world shape in the list the broadphase
// reads (`BroadShape`, at the slot's index), and the contacts of the last frame.
//
// What always holds:
//   - A slot belongs to one collider from `add` until the collider goes; a freed slot takes no part
//     (layer bit 0) and serves the next collider as new. A new collider takes the lowest free
//     slot, so that a scene's slots follow its own colliders whatever earlier scenes left free.
//     Slots follow no order of their own: the contacts of a frame go out in the order the
//     broadphase finds them, which follows the slots.
//   - Before each contact phase (`refresh`) a slot's list entry holds the collider's shape as the
//     collider would work it out now (`worldShape`), filed under its layer bit and mask, or layer
//     bit 0 when it takes no part (an inactive object, one being destroyed, a collider not awoken).
//     A root's shape is worked out every time; a shape under a parent only when its transform's
//     pose version changed or a setter of the collider was called.
//   - A flying root's shape is worked out from its row's position (platform/flight_table.h). The
//     first time, the row follows the slot when the shape is centred on the position and the row
//     follows no other: the slot is marked `followed`, the list entry names the row, and the row
//     keeps the box from then on. The row lets go when the collider changes, the transform moves,
//     the activity changes or the object goes; the slot is then worked out again as any other.
//   - Every change of a slot's layer bit, mask or row is noted for the broadphase (`refiled_`).
//   - A pair that overlaps is filed under its upper slot with both colliders' identities, so a pair
//     is new when last frame's filing does not hold it, and a collider that took a freed slot is
//     never taken for the one before it.

#include "platform/broadphase.h"
#include "platform/slot_pairs.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zv {

class Collider2D;
class FlightTable;
class GameObject;

class ShapeTable {
public:
    static constexpr uint32_t none = ~uint32_t(0);

    ShapeTable();

    /// A slot for `c` (taking part from the next contact phase on).
    void add(Collider2D& c);
    /// A field of `c` changed: its shape is worked out again before the next contacts.
    void changed(const Collider2D& c, FlightTable& flights);
    /// The colliders `o` got before its flight read their position from row `row` from now on.
    void flightMade(const GameObject& o, uint32_t row);
    /// Collider `c` is removed: its slot is freed by the next `removeGone`.
    void going(const Collider2D& c) {
        if (const uint32_t slot = slotOf(c); slot != none) going_.push_back(slot);
    }
    /// Frees the slots of the colliders that went.
    void removeGone(FlightTable& flights);

    // The steps of a contact phase, in order.
    /// Works out the shapes of the colliders that take part, except those their flights keep.
    void refresh(FlightTable& flights);
    /// Finds the pairs that overlap now, and those of them that did not in the last frame.
    void findNewPairs(const FlightTable& flights);
    /// The pairs that began to overlap, in the order they were found.
    const std::vector<std::pair<Collider2D*, Collider2D*>>& enters() const { return enters_; }

    /// Forgets the last frame's pairs (a scene goes).
    void forgetContacts() { previousContacts_.clear(); }

    // For the flight table.
    /// The row that followed slot `slot` let go of it: the slot is worked out again as any other.
    void letGo(uint32_t slot);
    /// The flight rows were packed: row `r` is now `newRow[r]`.
    void rowsMoved(const std::vector<uint32_t>& newRow);

private:
    struct Slot {
        Collider2D* collider = nullptr; ///< nullptr: a free slot
        const GameObject* object = nullptr;
        uint64_t id = 0;           ///< the collider's packed identity
        uint32_t flightRow = none; ///< the object's flight row, or none
        bool circle = false;       ///< a `CircleCollider2D` (else a box)
        bool awoken = false;       ///< the collider was seen awoken (it stays so)
        // What the shape of an object under a parent was worked out from.
        bool known = false;       ///< the shape has been worked out, and the collider not changed since
        uint32_t poseVersion = 0; ///< of the object's transform, when it was
    };
    /// `refresh` of slot `i`; `ahead` is a slot a few further on, asked for now.
    void refreshSlot(FlightTable& flights, size_t i, const Slot* ahead);
    /// The slot of `c`, or none.
    uint32_t slotOf(const Collider2D& c) const;
    /// Files slot `slot`'s entry `s` under a layer bit (0: it takes no part), mask and row, noting
    /// it for the broadphase when that changed.
    void file(BroadShape& s, uint32_t slot, uint32_t layerBit, uint32_t mask,
              uint32_t row = BroadShape::inList) {
        if ((s.layerBit != layerBit) | (s.mask != mask) | (s.row != row)) [[unlikely]] {
            s.layerBit = layerBit;
            s.mask = mask;
            s.row = row;
            refiled_.push_back(slot);
        }
    }

    std::vector<Slot> slots_;
    std::vector<BroadShape> shapes_; ///< by slot; layerBit 0: takes no part this frame
    std::vector<uint8_t> followed_;  ///< by slot: 1 while a flight row keeps the shape (whole words of eight)
    size_t followedCount_ = 0;       ///< the slots followed
    std::vector<uint32_t> free_;
    std::vector<uint32_t> slotOfHandle_; ///< by a collider's handle index: its slot
    std::vector<uint32_t> refiled_; ///< slots filed anew (layer bit, mask or row) since the broadphase looked
    std::vector<uint32_t> going_;   ///< slots of colliders that went, to free
    Broadphase broadphase_;
    std::vector<ShapePair> pairs_;
    SlotPairs contacts_, previousContacts_; ///< the pairs that overlap, this frame and the last
    std::vector<std::pair<Collider2D*, Collider2D*>> enters_;
};

} // namespace zv
