// Steady frames of the shop allocate nothing: both controllers read the balance and the previews
// and every tile its state, each frame.
#include "tests/allocation_counter.h"
#include "tests/menus/menus_fixture.h"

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
    const long allocations = zvtest::allocationsDuring([&] { run.h.stepSeconds(2); });
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(run.text("SkinTile11/State"), "IN USE");
}
