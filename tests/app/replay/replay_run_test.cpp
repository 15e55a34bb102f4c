// Recorded runs of the game played back by the headless runner: the same run comes out, a changed
// input is caught at the next hash, and the exit statuses say which is which.
#include "tests/app/replay/replay_fixture.h"

#include <fstream>

using namespace zv;
using namespace zv::test;
using replay::RecordedFrame;

// Records headless runs of the Level scene, plays the files back and compares exit status, error
// text and the summary minus its wall-clock time. recordLevel writes a file, rewrite may then
// alter its input while the recorded state samples stay as they were, and verify replays the input
// against those samples, so an edit surfaces as a mismatch. The first three tests stay in this
// process; the last starts the executable to see its real exit status and output streams.
TEST_F(ReplayTest, SeededAutoplayRunPlaysBackToTheSameEnd) {
    const std::string file = path("run.zvr");
    app::HeadlessResult recorded = recordLevel(file, 5, 12);
    ASSERT_EQ(recorded.status, 0) << recorded.error;

    app::HeadlessResult verified = verify(file);
    EXPECT_EQ(verified.status, 0) << verified.error;
    EXPECT_EQ(verified.error, "");
    EXPECT_EQ(withoutWallTime(verified.summary), withoutWallTime(recorded.summary));

    // A plain replay plays the same run too.
    app::HeadlessOptions o;
    // Only the path is set: the replay has to take scene, seed and length from the recording for
    // the summaries to match.
    o.replayPath = file;
    app::HeadlessResult replayed = run(o);
    EXPECT_EQ(replayed.status, 0) << replayed.error;
    EXPECT_EQ(withoutWallTime(replayed.summary), withoutWallTime(recorded.summary));
}

TEST_F(ReplayTest, OneChangedInputIsCaughtAtTheNextHashNamingTheFrame) {
    const std::string file = path("run.zvr");
    ASSERT_EQ(recordLevel(file, 5, 12).status, 0);
    // Frame 350 steers a little further to the right than it did: the sample after frame 600 is
    // the first to see it, the one after 300 still agrees.
    bool changed = false;
    // Frames without a touch are passed over, so the edit lands on the first frame from 350 on
    // that has one; the flag then leaves all later frames as recorded.
    writeBytes(path("changed.zvr"), rewrite(readBytes(file), [&](int64_t frame, RecordedFrame& f) {
                   if (frame < 350 || changed || f.touches.empty()) return;
                   // Delta and position move by the same amount, so the touch still agrees with
                   // itself within this frame.
                   f.touches[0].deltaPosition.x += 25;
                   f.touches[0].position.x += 25;
                   changed = true;
               }));
    ASSERT_TRUE(changed) << "the bot never touched the screen after frame 350";

    app::HeadlessResult verified = verify(path("changed.zvr"));
    EXPECT_EQ(verified.status, 1);
    const std::string says = "frame 600: the state hash differs from the recording in ";
    const size_t at = verified.error.find(says);
    ASSERT_NE(at, std::string::npos) << verified.error;
    EXPECT_GT(verified.error.size(), at + says.size()) << "the differing parts are named: " << verified.error;
    EXPECT_EQ(verified.error.find('\n'), std::string::npos) << verified.error;
}

TEST_F(ReplayTest, PressesAndTheStoreAtTheStartAreReplayed) {
    // A first run leaves coins in the store; the recorded run starts from them.
    app::HeadlessOptions first;
    first.scene = "Level";
    first.seconds = 30;
    first.autoplay = true;
    // Must be the folder recordLevel uses for seed 9, or the recorded run would start from an
    // empty store and the storeCoins check below would fail.
    first.dataDir = path("data-9");
    ASSERT_EQ(run(first).status, 0);

    const std::string script = path("pause.jsonl");
    // The stream is a temporary, closed and flushed at the end of this statement, so the script is
    // complete on disk before the run reads it.
    std::ofstream(script) << R"({"at":1,"do":"drag","dx":40,"dy":10})"
                             "\n"
                          << R"({"at":2,"do":"press","object":"Paused"})"
                             "\n"
                          << R"({"at":4,"do":"press","object":"Resume"})"
                             "\n"
                          << R"({"at":4.5,"do":"drag","dx":-80,"dy":0})"
                             "\n";
    const std::string file = path("pause.zvr");
    app::HeadlessResult recorded = recordLevel(file, 9, 8, false, script);
    ASSERT_EQ(recorded.status, 0) << recorded.error;
    // The comma after the 0 makes this match a count of exactly zero, so not finding it means
    // coins were carried over.
    ASSERT_EQ(recorded.summary.find("\"storeCoins\":0,"), std::string::npos) << "the first run kept no coins";

    app::HeadlessResult verified = verify(file);
    EXPECT_EQ(verified.status, 0) << verified.error;
    EXPECT_EQ(withoutWallTime(verified.summary), withoutWallTime(recorded.summary));

    // Without its pause, the run no longer stands still for two seconds.
    writeBytes(path("unpaused.zvr"), rewrite(readBytes(file), [](int64_t, RecordedFrame& f) {
                   std::erase_if(f.actions, [](auto& a) { return a.name == "Paused" || a.name == "Resume"; });
               }));
    app::HeadlessResult drifted = verify(path("unpaused.zvr"));
    EXPECT_EQ(drifted.status, 1);
    // At 60 frames a second the pause spans about frames 120 to 240, and the first sample comes
    // after frame 300, so that is where the missing pause shows.
    EXPECT_NE(drifted.error.find("frame 300:"), std::string::npos) << drifted.error;
}

TEST_F(ReplayTest, ExitStatusesAndErrorLines) {
    const std::string good = path("good.zvr");
    ASSERT_EQ(recordLevel(good, 3, 6).status, 0);
    std::vector<uint8_t> bytes = readBytes(good);
    std::vector<uint8_t> flipped = bytes, cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2)),
                         newer = bytes;
    flipped[bytes.size() / 3] ^= 0x01;
    // Byte 8 holds the format version. The case below expects the version message, not the damage
    // one, so the version has to be judged before the rest of the file.
    newer[8] = 7;
    writeBytes(path("flipped.zvr"), flipped);
    writeBytes(path("cut.zvr"), cut);
    writeBytes(path("newer.zvr"), newer);
    // Frames 10 and 11 get a drag from x 300 to 340, with a matching delta of 40, in place of the
    // touches they had. The first sample after them is at frame 300.
    writeBytes(path("drifted.zvr"), rewrite(bytes, [](int64_t frame, RecordedFrame& f) {
                   if (frame == 10) f.touches = {Touch{0, TouchPhase::Began, {300, 300}, {0, 0}}};
                   if (frame == 11) f.touches = {Touch{0, TouchPhase::Moved, {340, 300}, {40, 0}}};
               }));

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says; ///< on standard error; nullptr: nothing there
    };
    // Status 1 is for a difference found by --verify-replay, 2 for a file or argument that was
    // refused. The same drifted file gives 0 under --replay, which reports the difference but
    // still counts as a finished run.
    const std::vector<Case> cases = {
        {{"--verify-replay", good}, 0, nullptr},
        {{"--verify-replay", path("drifted.zvr")}, 1, "frame 300: the state hash differs"},
        {{"--replay", path("drifted.zvr")}, 0, "frame 300: the state hash differs"},
        {{"--verify-replay", path("flipped.zvr")}, 2, "flipped.zvr: damaged or cut short"},
        {{"--verify-replay", path("cut.zvr")}, 2, "cut.zvr: damaged or cut short"},
        {{"--verify-replay", path("newer.zvr")}, 2, "newer.zvr: recording format version 7"},
        {{"--verify-replay", path("missing.zvr")}, 2, "missing.zvr: cannot read the recording"},
        {{"--replay", good, "--autoplay"}, 2, "drop --autoplay"},
        {{"--record", path("no-such-folder/run.zvr"), "--seconds", "1"}, 2, "--record: cannot write"},
    };
    for (const Case& c : cases) {
        Exit e = zelvora(c.args);
        // Each case needs at least two arguments for this label.
        const std::string shown = c.args[0] + " " + c.args[1];
        EXPECT_EQ(e.status, c.status) << shown << ": " << e.err;
        // A null text must not reach the find below, which needs a real string.
        if (!c.says) {
            EXPECT_EQ(e.err, "") << shown;
            continue;
        }
        EXPECT_NE(e.err.find(c.says), std::string::npos) << shown << ": " << e.err;
        EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << shown << ": one line: " << e.err;
        // Compares two truth values: standard output is empty exactly when the status is 2, so a
        // drifted run still has to print its summary.
        EXPECT_EQ(e.out.empty(), c.status == 2) << shown << ": a run that ended prints its summary";
    }
}
