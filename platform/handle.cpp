/*
 * Issues and frees the slots behind handles, reusing the most recently freed first. Release moves
 * the version on, so old handles already fail to match when the slot is issued again.
 */
#include "platform/handle.h"

#include <cstdio>
#include <cstdlib>

namespace zv {

std::vector<uint32_t>& Slots::freeList() {
    static std::vector<uint32_t> f;
    return f;
}

Id Slots::issue(void* target) {
    auto& t = table();
    auto& f = freeList();
    uint32_t index;
    if (!f.empty()) {
        index = f.back();
        f.pop_back();
    } else {
        index = uint32_t(t.size());
        t.push_back(Slot{});
    }
    t[index].target = target;
    return Id{index, t[index].version};
}

void Slots::release(Id id) {
    auto& t = table();
    // A second release of the same Id stops here; otherwise the slot would enter the free list
    // twice and two targets would share it.
    if (id.index >= t.size() || t[id.index].version != id.version) return;
    t[id.index].target = nullptr;
    if (++t[id.index].version == 0) t[id.index].version = 1; // 0 stays the empty handle
    freeList().push_back(id.index);
}

namespace detail {
void goneReference(Id id) {
    std::fprintf(stderr,
                 "zelvora: a reference to a destroyed or unset object was used (slot %u, version %u)\n",
                 id.index, id.version);
    std::abort();
}

// Doesn't test copiedRefs for null: the caller must, as RefBase's copy constructor does.
void noteCopiedRef(RefBase* ref) noexcept { copiedRefs->push_back(ref); }
} // namespace detail

} // namespace zv
