#pragma once
// Cache-line blocks for scene objects and components.
//
// Objects and components are made and dropped all through a run, and the per-frame passes walk
// them in creation order. Taking their memory from large chunks, one chunk list per size (in
// steps of a cache line), puts objects made one after another next to each other without
// allocator headers between them, so a pass reads memory in order. Freed blocks go back to
// their size's list and are handed out again first; chunks are kept for the life of the process.
//
// Thread-safe (a lock per call: the pool is not on any per-frame path). Builds with the address
// sanitizer use the plain aligned allocator instead, so use-after-free is still caught.
//
// A size's chunks double from 64 KiB up to 2 MiB; chunks of 2 MiB are aligned to it and marked
// for huge pages where the system offers them, so a scene of a hundred thousand objects is not
// slowed down by missed address translations.

#include <cstddef>

namespace zv {

class BlockPool {
public:
    /// Alignment and size step of every block.
    static constexpr size_t blockAlign = 64;
    /// Requests above this size go to the system allocator (still aligned to `blockAlign`).
    static constexpr size_t largestPooled = 1024;

    /// A block of at least `size` bytes, aligned to `blockAlign`. Throws std::bad_alloc when out
    /// of memory.
    static void* allocate(size_t size);
    /// Returns a block from `allocate(size)`, with the same size.
    static void release(void* block, size_t size) noexcept;
};

} // namespace zv
