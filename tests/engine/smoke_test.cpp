/*
 * Checks the bare minimum: a harness can build a world and step it, and a World without its
 * required services throws instead of being made.
 */
#include "testing/harness.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zv;

TEST(Smoke, BuildsAndSteps) {
    Harness h{[](World& w) { w.create("A"); }};
    h.step(3);
    EXPECT_NE(h.find("A"), nullptr);
}

TEST(Smoke, AWorldWithoutADeviceOrAStoreIsRefusedOutLoud) {
    WorldServices noStore;
    noStore.device = std::make_shared<HeadlessDevice>("");
    EXPECT_THROW(World{noStore}, std::invalid_argument);
    EXPECT_THROW(World{WorldServices{}}, std::invalid_argument);
}
