#include "platform/sequence.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace zv {

namespace {
// Free lists of coroutine frames by size class (64-byte steps up to 2 KiB). Main thread only.
// The pool hands its blocks back when the program ends; a frame released after that (a world
// torn down by a static destructor) goes straight to the heap.
constexpr std::size_t step = 64;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t classes = 0; // every frame from the heap, so a use after the end is caught
#else
constexpr std::size_t classes = 32;
#endif
struct FramePool {
    std::vector<void*> lists[classes > 0 ? classes : 1];
    static inline bool gone = false;
    ~FramePool() {
        for (auto& list : lists)
            for (void* p : list) ::operator delete(p);
        gone = true;
    }
};
FramePool& pool() {
    static FramePool p;
    return p;
}
} // namespace

void* Sequence::promise_type::operator new(std::size_t size) {
    const std::size_t cls = (size + step - 1) / step;
    if (cls >= classes || FramePool::gone) return ::operator new(cls* step);
    auto& list = pool().lists[cls];
    if (!list.empty()) {
        void* p = list.back();
        list.pop_back();
        return p;
    }
    return ::operator new(cls* step);
}

void Sequence::promise_type::operator delete(void* p, std::size_t size) {
    const std::size_t cls = (size + step - 1) / step;
    if (cls >= classes || FramePool::gone) {
        ::operator delete(p);
        return;
    }
    pool().lists[cls].push_back(p);
}

void Sequence::promise_type::unhandled_exception() {
    std::fprintf(stderr, "zelvora: a timed sequence threw an exception\n");
    std::abort();
}

} // namespace zv
