#include "platform/block_pool.h"

#include "platform/component.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace zv {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooled = false;
#else
constexpr bool pooled = true;
#endif

constexpr size_t sizeClasses = BlockPool::largestPooled / BlockPool::blockAlign;
// A size's first chunk is small, so a small scene stays small; each next one is twice as large,
// up to the size of a huge page, which large scenes get (fewer address translations to miss).
constexpr size_t firstChunkBytes = size_t(64) * 1024;
constexpr size_t hugePageBytes = size_t(2) * 1024 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

/// One list per size class: free blocks, and the untouched rest of the newest chunk.
struct SizeClass {
    FreeBlock* free = nullptr;
    char* fresh = nullptr;
    char* freshEnd = nullptr;
    size_t nextChunkBytes = firstChunkBytes;
};

char* newChunk(size_t bytes) {
    if (bytes < hugePageBytes)
        return static_cast<char*>(::operator new(bytes, std::align_val_t(BlockPool::blockAlign)));
    void* chunk = ::operator new(bytes, std::align_val_t(hugePageBytes));
    madvise(chunk, bytes, MADV_HUGEPAGE); // a hint: without huge pages the chunk works the same
    return static_cast<char*>(chunk);
}

struct Pool {
    std::mutex mutex;
    std::array<SizeClass, sizeClasses> classes;
};

Pool& pool() {
    static Pool* p = new Pool; // never destroyed: blocks may be released during static teardown
    return *p;
}

size_t classOf(size_t size) { return (size + BlockPool::blockAlign - 1) / BlockPool::blockAlign - 1; }

} // namespace

void* BlockPool::allocate(size_t size) {
    if (!pooled || size > largestPooled || size == 0)
        return ::operator new(size == 0 ? 1 : size, std::align_val_t(blockAlign));
    const size_t index = classOf(size);
    const size_t blockBytes = (index + 1) * blockAlign;
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    SizeClass& c = p.classes[index];
    if (FreeBlock* b = c.free) {
        c.free = b->next;
        return b;
    }
    if (c.fresh == c.freshEnd) {
        const size_t bytes = c.nextChunkBytes;
        c.nextChunkBytes = std::min(bytes * 2, hugePageBytes);
        c.fresh = newChunk(bytes);
        c.freshEnd = c.fresh + bytes / blockBytes * blockBytes;
    }
    void* b = c.fresh;
    c.fresh += blockBytes;
    return b;
}

void BlockPool::release(void* block, size_t size) noexcept {
    if (!block) return;
    if (!pooled || size > largestPooled || size == 0) {
        ::operator delete(block, std::align_val_t(blockAlign));
        return;
    }
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    SizeClass& c = p.classes[classOf(size)];
    c.free = new (block) FreeBlock{c.free};
}

namespace detail {
void* poolAllocate(std::size_t size) { return BlockPool::allocate(size); }
void poolRelease(void* block, std::size_t size) noexcept { BlockPool::release(block, size); }
} // namespace detail

} // namespace zv
