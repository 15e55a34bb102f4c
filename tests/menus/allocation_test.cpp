// Steady frames of the shop allocate nothing: both controllers read the balance and the previews
// and every tile its state, each frame.
#include "tests/menus/menus_fixture.h"

#include <cstdlib>
#include <new>

namespace {
bool counting = false;
long allocations = 0;
} // namespace

// This test binary counts heap allocations while `counting` is set.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// The no-throw forms too (std::stable_sort asks for its buffer with them), so that every block
// this binary frees came from its own malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace zv;
using zv::testing::MenuRun;

TEST(ShopFrames, SteadyFramesAllocateNothing) {
    MenuRun run("Shop", [](Harness& h) {
        h.store().setInt("Coins", 123456);
        h.store().setInt("MapsSkin_4", 1);
        h.store().setInt("Skin_11", 1);
        h.store().setInt("SelectedSkin", 11);
        h.store().setInt("SelectedMapsSkin", 4);
    });
    run.h.step(3);
    allocations = 0;
    counting = true;
    run.h.stepSeconds(2);
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(run.text("SkinTile11/State"), "IN USE");
}
