// Recording and playing back add no allocation to a steady frame: the recorder's buffer is made
// once, the reader reuses its frame.
#include "app/replay/playback.h"
#include "app/replay/recorder.h"
#include "scenes/game_settings.h"
#include "scenes/scenes.h"
#include "testing/harness.h"
#include "tests/allocation_counter.h"

#include <gtest/gtest.h>

using namespace zv;

namespace {

/// A finger that steers in circles: a new movement every frame.
Touch steer(int frame) {
    Touch t;
    t.phase = frame == 0 ? TouchPhase::Began : TouchPhase::Moved;
    t.position = {500.0f + float(frame % 7), 900.0f};
    t.deltaPosition = {float(frame % 5) - 2.0f, float(frame % 3) - 1.0f};
    return t;
}

} // namespace

TEST(ReplayAllocation, RecordingAndPlayingAFrameAllocateNothing) {
    std::vector<uint8_t> file;
    {
        Harness h{scenes::registerAll, "Level"};
        replay::Recorder recorder(h.world(),
                                  replay::Recorder::headerFor(h.world(), scenes::GameSettings{}, 1, 60,
                                                              "Level", replay::FrontEnd::Headless, 0),
                                  true);
        recorder.beginRun(replay::RunKeyRecord{std::string(32, 'a'), 7}); // the run's own recording beside
        long recording = 0;
        for (int frame = 0; frame < 900; ++frame) {
            h.world().input().setTouch(steer(frame));
            const bool measured = frame >= 300; // after the first sample and the buffers' first use
            long n = zvtest::allocationsDuring([&] { recorder.beforeStep(h.frameTime); });
            h.world().step(h.frameTime);
            n += zvtest::allocationsDuring([&] { recorder.afterStep(); });
            if (measured) recording += n;
        }
        EXPECT_EQ(recording, 0) << "allocations while recording frames 300 to 900 (with a sample at 600), "
                                   "into the session's recording and the run's";
        file = recorder.finish();
    }

    replay::RecordingReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(file, "run", error)) << error;
    replay::Playback playback(std::move(reader));
    Harness h{scenes::registerAll, "Level"};
    long playing = 0;
    for (int frame = 0; frame < 900; ++frame) {
        bool more = false;
        long n = zvtest::allocationsDuring([&] { more = playback.beforeStep(h.world()); });
        ASSERT_TRUE(more) << "frame " << frame + 1;
        if (frame >= 300) playing += n;
        h.world().step(playback.frameSeconds());
    }
    EXPECT_EQ(playing, 0) << "allocations while playing frames 300 to 900 (with a sample at 600)";
}
