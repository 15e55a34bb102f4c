// A recording played in the window: at its recorded pace, paused, fast-forwarded; and the
// game-over panel's button that asks for it.
#include "app/replay/run_hosts.h"
#include "app/window/replay_controls.h"
#include "scenes/scenes.h"
#include "testing/harness.h"
#include "tests/app/replay/replay_fixture.h"
#include "tests/app/window/window_fixture.h"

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

TEST_F(ReplayTest, TheReplaysPictureSaysWhenItIsPausedAndWhenItIsOver) {
    zv::testing::startSdl();
    const std::string file = path("run.zvr");
    ASSERT_EQ(recordLevel(file, 2, 2).status, 0); // 120 frames of 1/60 s
    replay::RecordingReader recording;
    std::string error;
    ASSERT_TRUE(recording.load(file, error)) << error;
    replay::Playback playback(std::move(recording));
    Harness h{scenes::registerAll, "Level"};
    auto renderer = app::makeOffscreen(360, 640);
    ASSERT_TRUE(renderer && renderer->ok());
    h.world().setRenderer(renderer);
    app::ReplayControls controls(playback);
    app::ReplayView view(controls, *renderer, "WATCHING ACE - 120");
    double runSeconds = 0;

    // The strip over the top of the picture reads as if drawn with `line`.
    const Rect strip{0, 606, 360, 34};
    auto says = [&](const std::string& line) {
        const RgbImage shown = zv::testing::frameOf(*renderer);
        renderer->setBanner(line);
        renderer->render(h.world());
        const int differ = zv::testing::changedPixels(shown, zv::testing::frameOf(*renderer), strip);
        renderer->setBanner(view.banner());
        return differ == 0;
    };
    const std::string playing = "WATCHING ACE - 120 | REPLAY - Space: pause, F: fast";
    ASSERT_TRUE(view.pass(h.world(), 1.0 / 60, runSeconds));
    EXPECT_TRUE(says(playing));

    controls.handle(key(SDLK_SPACE));
    EXPECT_TRUE(view.pass(h.world(), 1.0 / 60, runSeconds)) << "no frame played, but the picture is new";
    EXPECT_TRUE(says("WATCHING ACE - 120 | REPLAY PAUSED - Space resumes"));
    EXPECT_FALSE(says(playing));
    EXPECT_FALSE(view.pass(h.world(), 1.0 / 60, runSeconds)) << "nothing new while paused";

    controls.handle(key(SDLK_SPACE));
    controls.handle(key(SDLK_f));
    for (int i = 0; i < 100 && !controls.over(); ++i) ASSERT_TRUE(view.pass(h.world(), 0.1, runSeconds));
    ASSERT_TRUE(controls.over());
    EXPECT_TRUE(says("WATCHING ACE - 120 | REPLAY OVER - Escape ends it"))
        << "the pass that played the last frames leaves a picture that says the replay is over";
    EXPECT_FALSE(view.pass(h.world(), 0.1, runSeconds)) << "the last picture stays";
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
