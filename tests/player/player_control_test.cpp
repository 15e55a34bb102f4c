// Drag steering and the box the aircraft stays in.
#include "tests/level/level_fixture.h"

#include <gtest/gtest.h>

using namespace zv;
using zv::testing::LevelRun;

namespace {
// Feeds touches to a level and compares the aircraft's position before and after the frame that
// handles them. Input is set first and takes effect in the next `step`. The box spans -2 to 2 in x
// and -3.5 to 3.5 in y, at z 0.
Vec3 at(LevelRun& run) { return run.aircraft().transform().position(); }
} // namespace

TEST(PlayerSteering, DragOfAHundredPixelsRightMovesHalfAUnit) {
    LevelRun run;
    run.h.step();
    const Vec3 before = at(run);
    run.h.drag({100, 0});
    run.h.step();
    // 0.005 units per pixel: 100 pixels give 0.5.
    EXPECT_NEAR(at(run).x - before.x, 0.5f, 1e-5f);
    EXPECT_NEAR(at(run).y, before.y, 1e-6f);
}

TEST(PlayerSteering, OnlyTheFirstFingersMovementSteers) {
    LevelRun run;
    run.h.step();
    const Vec3 before = at(run);
    for (TouchPhase resting : {TouchPhase::Began, TouchPhase::Stationary, TouchPhase::Ended}) {
        run.h.touch(resting, {80, 80});
        run.h.step();
        EXPECT_EQ(at(run), before) << "phase " << int(resting);
    }
    run.h.touches({Touch{0, TouchPhase::Stationary, {10, 10}, {0, 0}},
                   Touch{1, TouchPhase::Moved, {50, 50}, {90, 90}}});
    run.h.step();
    EXPECT_EQ(at(run), before) << "a second finger is ignored even when it moves";
}

TEST(PlayerSteering, PausedIgnoresDrags) {
    LevelRun run;
    run.h.step();
    const Vec3 before = at(run);
    ASSERT_TRUE(run.h.press("Paused"));
    run.h.drag({100, 100});
    run.h.step();
    EXPECT_EQ(at(run), before);
}

TEST(PlayerSteering, StaysOnTheEdgesOfItsBox) {
    struct Case {
        Vec2 drag;
        Vec3 end;
    };
    LevelRun run;
    run.h.step();
    // The cases build on each other, each drag starting where the last one ended. 5000 pixels
    // would be 25 units, so x stops at 2 while y keeps its starting -3.
    for (auto [drag, end] : {Case{{5000, 0}, {2, -3, 0}},
                             {{0, 5000}, {2, 3.5f, 0}},
                             {{-9000, 0}, {-2, 3.5f, 0}},
                             {{0, -9000}, {-2, -3.5f, 0}}}) {
        run.h.drag(drag);
        run.h.step();
        EXPECT_EQ(at(run), end) << "drag " << drag.x << "," << drag.y;
    }
}

TEST(PlayerSteering, APlaneOutsideTheBoxIsPulledOntoItsEdgeInTheFirstFrame) {
    LevelRun run;
    // Set before the first frame and without a touch, so the box must hold even when nobody
    // steers.
    run.aircraft().transform().setPosition({7, -9, 3});
    run.h.step();
    EXPECT_EQ(at(run), (Vec3{2, -3.5f, 0}));
}
