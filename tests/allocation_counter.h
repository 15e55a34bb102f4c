// Counts the heap allocations of a test binary while a piece of code runs. The header replaces the
// global operator new and delete, so exactly one file of each test binary includes it.
#pragma once

#include <cstdlib>
#include <new>
#include <utility>

namespace zvtest::allocation {
inline bool counting = false;
inline long count = 0;
} // namespace zvtest::allocation

// The replacements pair malloc with free, which g++ cannot see once it inlines them into the
// string code of the including file.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (zvtest::allocation::counting) ++zvtest::allocation::count;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// The no-throw forms too (the standard library's temporary buffers, std::stable_sort's among them,
// use them), so that every block the binary frees came from its own malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (zvtest::allocation::counting) ++zvtest::allocation::count;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace zvtest {

/// The number of heap allocations made while `f` runs.
template <class F> long allocationsDuring(F&& f) {
    allocation::count = 0;
    allocation::counting = true;
    std::forward<F>(f)();
    allocation::counting = false;
    return allocation::count;
}

} // namespace zvtest
