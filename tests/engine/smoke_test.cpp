#include "testing/harness.h"

#include <gtest/gtest.h>

using namespace zv;

TEST(Smoke, BuildsAndSteps) {
    Harness h{[](World& w) { w.create("A"); }};
    h.step(3);
    EXPECT_NE(h.find("A"), nullptr);
}
