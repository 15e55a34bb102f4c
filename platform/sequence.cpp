#include "platform/sequence.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace zv {

namespace {
// Free lists of coroutine frames by size class (64-byte steps up to 2 KiB). Main thread only.
constexpr std::size_t step = 64;
constexpr std::size_t classes = 32;
std::vector<void*>& freeList(std::size_t cls) {
    static std::vector<void*> lists[classes];
    return lists[cls];
}
} // namespace

void* Sequence::promise_type::operator new(std::size_t size) {
    const std::size_t cls = (size + step - 1) / step;
    if (cls >= classes) return ::operator new(size);
    auto& list = freeList(cls);
    if (!list.empty()) {
        void* p = list.back();
        list.pop_back();
        return p;
    }
    return ::operator new(cls * step);
}

void Sequence::promise_type::operator delete(void* p, std::size_t size) {
    const std::size_t cls = (size + step - 1) / step;
    if (cls >= classes) {
        ::operator delete(p);
        return;
    }
    freeList(cls).push_back(p);
}

void Sequence::promise_type::unhandled_exception() {
    std::fprintf(stderr, "zelvora: a timed sequence threw an exception\n");
    std::abort();
}

} // namespace zv
