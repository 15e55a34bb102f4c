#pragma once
// The pairs of colliders that overlap in one frame, kept so that the next frame can tell which of
// its pairs are new. A pair is filed under its upper slot in the world's shape table: one shape that
// meets many (the aircraft among the bullets) is the lower slot of all its pairs, and would make
// one long list to walk for each of them. The pair list comes out of the broadphase in an order
// that follows the shapes' places, so filing and asking read memory nearly in order instead of
// all over a table. Both colliders' packed identities are
// kept with it, so a slot that a new collider took meanwhile never matches the old one's pairs.
// Buffers are kept between frames: a steady scene allocates nothing.

#include <cstdint>
#include <vector>

namespace zv {

class SlotPairs {
public:
    /// Files the pair of the colliders `low` and `high` (in the lower and upper slot) under `slot`,
    /// the upper one.
    void insert(uint32_t slot, uint64_t low, uint64_t high) {
        if (slot >= first_.size()) first_.resize(size_t(slot) + 1, none);
        uint32_t& head = first_[slot];
        if (head == none) filedSlots_.push_back(slot);
        entries_.push_back(Entry{low, high, head});
        head = uint32_t(entries_.size() - 1);
    }
    /// Whether the pair was filed (see `insert`).
    bool contains(uint32_t slot, uint64_t low, uint64_t high) const {
        if (slot >= first_.size()) return false;
        for (uint32_t e = first_[slot]; e != none; e = entries_[e].next)
            if (entries_[e].low == low && entries_[e].high == high) return true;
        return false;
    }
    /// Forgets every pair; the buffers stay.
    void clear() {
        for (uint32_t slot : filedSlots_) first_[slot] = none;
        filedSlots_.clear();
        entries_.clear();
    }

private:
    static constexpr uint32_t none = ~0u;
    struct Entry {
        uint64_t low, high; ///< the packed identities of the colliders in the lower and upper slot
        uint32_t next;      ///< the slot's next pair, or `none`
    };
    std::vector<uint32_t> first_;      ///< by slot: its latest pair, or `none`
    std::vector<uint32_t> filedSlots_; ///< slots with pairs, to clear
    std::vector<Entry> entries_;
};

} // namespace zv
