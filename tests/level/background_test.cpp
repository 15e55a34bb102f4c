/*
 * Watches the background's texture offset while a level runs, to show that it moves on with game
 * time and holds still when the run is over or paused.
 */
#include "level/bg_scroll.h"
#include "level_fixture.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::testing;

namespace {
float offsetY(LevelRun& run) {
    return run.h.find("Background")->get<MeshRenderer>()->material.mainTextureOffset.y;
}
} // namespace

TEST(Background, ScrollsAThirdOfATextureInTenSecondsAndStopsWhileTheRunIsOver) {
    LevelRun run;
    // The first reading comes after one frame, and only differences count: 0.3 over ten seconds is
    // the 0.03 a second expected again after the continue.
    run.h.step();
    const float before = offsetY(run);
    run.h.stepSeconds(10);
    EXPECT_NEAR(offsetY(run) - before, 0.3f, 1e-3f);

    run.player().gameOver = true;
    const float frozen = offsetY(run);
    run.h.stepSeconds(2);
    EXPECT_FLOAT_EQ(offsetY(run), frozen);

    run.player().gameOver = false; // a continue: it goes on from where it stopped
    run.h.stepSeconds(1);
    EXPECT_NEAR(offsetY(run) - frozen, 0.03f, 1e-3f);
}

TEST(Background, StandsStillWhilePaused) {
    LevelRun run;
    run.h.step();
    ASSERT_TRUE(run.h.press("Paused"));
    run.h.step();
    const float paused = offsetY(run);
    run.h.stepSeconds(3);
    EXPECT_FLOAT_EQ(offsetY(run), paused);
}
