// A recording played in the window: at its recorded pace, paused, fast-forwarded; and the
// game-over panel's button that asks for it.
#include "app/replay/run_hosts.h"
#include "app/window/replay_controls.h"
#include "scenes/scenes.h"
#include "testing/harness.h"
#include "tests/app/replay/replay_fixture.h"

using namespace zv;
using namespace zv::test;

namespace {
SDL_Event key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    return e;
}
} // namespace

TEST_F(ReplayTest, WindowReplayKeepsPaceAndItsKeysPauseFastForwardAndEnd) {
    const std::string file = path("run.zvr");
    ASSERT_EQ(recordLevel(file, 2, 2).status, 0); // 120 frames of 1/60 s
    replay::RecordingReader recording;
    std::string error;
    ASSERT_TRUE(recording.load(file, error)) << error;
    replay::Playback playback(std::move(recording));

    Harness h{scenes::registerAll, "Level"};
    app::ReplayControls controls(playback);
    double runSeconds = 0;
    int stepped = 0;
    for (int i = 0; i < 30; ++i) stepped += controls.advance(h.world(), 1.0 / 60, runSeconds);
    EXPECT_EQ(stepped, 30) << "a frame of real time plays one recorded frame";

    EXPECT_TRUE(controls.handle(key(SDLK_SPACE)));
    EXPECT_EQ(controls.advance(h.world(), 1.0, runSeconds), 0) << "paused";
    EXPECT_TRUE(controls.handle(key(SDLK_SPACE)));
    EXPECT_TRUE(controls.handle(key(SDLK_f)));
    EXPECT_EQ(controls.advance(h.world(), 1.0 / 60, runSeconds), 4) << "fast-forward plays four at once";
    EXPECT_FALSE(controls.handle(key(SDLK_LEFT))) << "other keys are not the replay's";

    while (controls.advance(h.world(), 0.25, runSeconds) > 0) {
    }
    EXPECT_TRUE(controls.over());
    EXPECT_EQ(playback.played(), 120);
    EXPECT_FALSE(controls.ended());
    EXPECT_TRUE(controls.handle(key(SDLK_ESCAPE)));
    EXPECT_TRUE(controls.ended());
}

TEST(GameOverReplay, TheGameOverPanelAsksTheFrontEndToReplayTheRun) {
    HarnessOptions options;
    options.makeDevice = [](const std::string& dataDir) {
        auto device = std::make_shared<replay::GameDevice>(dataDir);
        device->host = std::make_unique<replay::PlayedRuns>(dataDir, false);
        return device;
    };
    Harness h{scenes::registerAll, "Level", options};
    auto& runs = static_cast<replay::PlayedRuns&>(*static_cast<replay::GameDevice&>(h.device()).host);
    // Left alone, the aircraft is shot down within a few minutes.
    for (int i = 0; i < 300 * 60 && !h.press("ReplayLastRun"); ++i) {
        if (h.find("RateBox")) h.press("Later");
        h.step();
    }
    EXPECT_TRUE(runs.replayAsked) << "no game-over panel with a replay button came up";
}
