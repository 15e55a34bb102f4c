// The recording file on its own: what goes in comes back, quiet frames cost next to nothing, and
// every kind of damage is one clear line.
#include "recording/byte_io.h"
#include "tests/app/replay/replay_fixture.h"

#include <cstring>

using namespace zv;
using namespace zv::replay;

namespace {

// Gives each field that the read-back test checks a value it could not get by accident. The seed
// needs more than 32 bits, and the store holds a negative integer next to a float so that both
// types are covered.
RecordingHeader sampleHeader() {
    RecordingHeader h;
    h.gameVersion = "9.9.9";
    h.seed = 0xDEADBEEFCAFEull;
    h.fps = 50;
    h.scene = "Level";
    h.offline = true;
    h.startClock = 1735732800;
    h.store = {{"Coins", int32_t(-12)}, {"Volume", 0.25f}};
    h.settings = {{"adFillRate", "0.5"}, {"adFailure", "no-fill"}};
    return h;
}

Touch finger(TouchPhase phase, Vec2 at, Vec2 moved, int id = 0) {
    Touch t;
    t.fingerId = id;
    t.phase = phase;
    t.position = at;
    t.deltaPosition = moved;
    return t;
}

/// Frames of every shape the writer codes differently, in an order that crosses its run limits.
std::vector<RecordedFrame> everyKindOfFrame() {
    // Equals one frame at the header's 50 fps, which is what lets a frame without input count as
    // quiet.
    const double frame = 1.0 / 50;
    std::vector<RecordedFrame> frames;
    // The size test reckons with 128 quiet frames to a run, so 200 need a second one.
    for (int i = 0; i < 200; ++i) frames.push_back({frame, {}, {}}); // longer than one empty run
    frames.push_back({frame, {finger(TouchPhase::Began, {180, 320}, {0, 0})}, {}});
    Vec2 at{180, 320};
    for (int i = 0; i < 70; ++i) { // a steady drag, longer than one held run
        // Each position is the last one plus the movement, which is what makes the drag steady.
        // Both steps are exact in binary, so no rounding breaks the pattern. At 64 frames to a
        // held run, 70 cross into a second.
        at += Vec2{1.5f, -0.25f};
        frames.push_back({frame, {finger(TouchPhase::Moved, at, {1.5f, -0.25f})}, {}});
    }
    // The drag ended at (285, 302.5), and adding (3, 4) does not lead to (10, 20), so the position
    // cannot be worked out from the movement and has to be stored.
    frames.push_back({frame, {finger(TouchPhase::Moved, {10, 20}, {3, 4})}, {}}); // a jump
    frames.push_back(
        {frame,
         {finger(TouchPhase::Stationary, {10, 20}, {0, 0}), finger(TouchPhase::Began, {5, 5}, {0, 0}, 1)},
         {}});
    // The reader's value is compared exactly, so the full double has to survive.
    frames.push_back({0.0123456789, {}, {}}); // a frame time of its own (the window's)
    // Has one action of each of the three kinds in a single frame, whose order must be kept.
    // Widget 300 does not fit in one byte, and the text holds a character outside ASCII.
    frames.push_back({frame,
                      {finger(TouchPhase::Ended, {10, 20}, {0, 0})},
                      {{WidgetAction::Kind::Press, 7, "Restart", {}, 0},
                       {WidgetAction::Kind::Text, 0, "NameField", "Ace \xc3\xa9", 0},
                       {WidgetAction::Kind::Slider, 300, "VolumeSlider", {}, 0.375f}}});
    // Ending on quiet frames means that writeAll adds its sample right after a run, which has to
    // be written out first.
    for (int i = 0; i < 3; ++i) frames.push_back({frame, {}, {}});
    return frames;
}

// Floats are compared without tolerance: a recording must give back the same bits, or the replay
// could drift away from the run.
bool sameTouch(const Touch& a, const Touch& b) {
    return a.fingerId == b.fingerId && a.phase == b.phase && a.position == b.position &&
           a.deltaPosition == b.deltaPosition;
}

// Writes a complete file: the header, the frames, one sample stamped with the number of the last
// frame, and the end. An empty list still gives a valid file, which the size test uses as its
// baseline.
std::vector<uint8_t> writeAll(const std::vector<RecordedFrame>& frames) {
    RecordingWriter w(sampleHeader());
    for (const RecordedFrame& f : frames) w.frame(f.frameSeconds, f.touches, f.actions);
    StateSample s;
    s.frame = int64_t(frames.size());
    s.score = 120;
    s.x = -1.5f;
    w.sample(s);
    return w.finish();
}

} // namespace

TEST(RecordingFile, ReadsBackTheHeaderEveryFrameAndTheSamples) {
    const std::vector<RecordedFrame> frames = everyKindOfFrame();
    RecordingReader r;
    std::string error;
    ASSERT_TRUE(r.open(writeAll(frames), "test.zvr", error)) << error;

    const RecordingHeader& h = r.header();
    EXPECT_EQ(h.formatVersion, kFormatVersion);
    EXPECT_EQ(h.gameVersion, "9.9.9");
    EXPECT_EQ(h.seed, 0xDEADBEEFCAFEull);
    EXPECT_EQ(h.fps, 50);
    EXPECT_EQ(h.scene, "Level");
    EXPECT_TRUE(h.offline);
    EXPECT_EQ(h.startClock, 1735732800);
    EXPECT_EQ(h.store, sampleHeader().store);
    EXPECT_EQ(h.settings, sampleHeader().settings);
    // The total is known as soon as the file is open, before the first next().
    EXPECT_EQ(r.frames(), int64_t(frames.size()));

    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(r.next(), RecordingReader::Next::Frame) << "frame " << i + 1;
        // got refers to the reader's own frame, which the following next() may overwrite, so it is
        // checked within this pass.
        const RecordedFrame &want = frames[i], &got = r.frame();
        EXPECT_EQ(got.frameSeconds, want.frameSeconds) << "frame " << i + 1;
        ASSERT_EQ(got.touches.size(), want.touches.size()) << "frame " << i + 1;
        for (size_t t = 0; t < want.touches.size(); ++t)
            EXPECT_TRUE(sameTouch(got.touches[t], want.touches[t])) << "frame " << i + 1 << " touch " << t;
        ASSERT_EQ(got.actions.size(), want.actions.size()) << "frame " << i + 1;
        for (size_t a = 0; a < want.actions.size(); ++a) {
            EXPECT_EQ(got.actions[a].kind, want.actions[a].kind);
            EXPECT_EQ(got.actions[a].widget, want.actions[a].widget);
            EXPECT_EQ(got.actions[a].name, want.actions[a].name);
            EXPECT_EQ(got.actions[a].text, want.actions[a].text);
            EXPECT_EQ(got.actions[a].value, want.actions[a].value);
        }
    }
    ASSERT_EQ(r.next(), RecordingReader::Next::Sample);
    EXPECT_EQ(r.sample().frame, int64_t(frames.size()));
    EXPECT_EQ(r.sample().score, 120);
    EXPECT_EQ(r.sample().x, -1.5f);
    EXPECT_EQ(r.next(), RecordingReader::Next::End);
    // Asking again after the end is allowed and gives the end again.
    EXPECT_EQ(r.next(), RecordingReader::Next::End);
}

TEST(RecordingFile, QuietFramesAndSteadyDragsCostAByteOrLess) {
    // The frame counts in the last sample and the end record take a byte more for 6000 frames.
    const size_t empty = writeAll({}).size() + 2;
    const double frame = 1.0 / sampleHeader().fps;
    std::vector<RecordedFrame> idle(6000, RecordedFrame{frame, {}, {}});
    // 6000 / 128 + 1 is 47, so a full run of quiet frames may cost one byte.
    EXPECT_LE(writeAll(idle).size() - empty, 6000u / 128 + 1);

    std::vector<RecordedFrame> drag;
    Vec2 at{100, 100};
    for (int i = 0; i < 6000; ++i) {
        at += Vec2{0, 2};
        drag.push_back({frame, {finger(TouchPhase::Moved, at, {0, 2})}, {}});
    }
    // Allows 93 + 1 bytes for the held runs and 32 more, 126 in all for 6000 frames.
    EXPECT_LE(writeAll(drag).size() - empty, 6000u / 64 + 1 + 32); // the first frame in full
}

TEST(RecordingFile, DamageGivesOneLineNamingTheFile) {
    const std::vector<uint8_t> good = writeAll(everyKindOfFrame());
    auto resealed = [](std::vector<uint8_t> b) {
        uint32_t crc = crc32(b.data(), b.size() - 4);
        for (int i = 0; i < 4; ++i) b[b.size() - 4 + size_t(i)] = uint8_t(crc >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"empty file", [] { return std::vector<uint8_t>{}; }, "not a recording"},
        {"another kind of file", [] { return std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0}; },
         "not a recording"},
        {"only the magic", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 8); }, "cut short"},
        {"cut short inside the header", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 20); },
         "checksum"},
        {"cut short inside the frames",
         [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 200); }, "checksum"},
        {"the checksum missing", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 4); },
         "checksum"},
        {"one byte flipped",
         [&] {
             auto b = good;
             b[b.size() / 2] ^= 0x10;
             return b;
         },
         "checksum"},
        {"a newer format version",
         [&] {
             auto b = good;
             b[8] = uint8_t(kFormatVersion + 1);
             return b;
         },
         "recording format version " + std::to_string(kFormatVersion + 1) + ", this game reads version " +
             std::to_string(kFormatVersion)},
        {"the format before answers from outside were recorded",
         [&] {
             auto b = good;
             b[8] = 1;
             return b;
         },
         "recording format version 1, this game reads version " + std::to_string(kFormatVersion) +
             " (it was made by another version"},
        {"the format before runs had keys",
         [&] {
             auto b = good;
             b[8] = 2;
             return b;
         },
         "recording format version 2, this game reads version " + std::to_string(kFormatVersion)},
        {"an unknown record, checksum intact",
         [&] {
             auto b = good;
             if (b.size() >= 7) b[b.size() - 7] = 0xEE; // the end record's tag (a good file has it)
             return resealed(b);
         },
         "damaged"},
    };
    for (const Case& c : cases) {
        RecordingReader r;
        std::string error;
        EXPECT_FALSE(r.open(c.bytes(), "run.zvr", error)) << c.what;
        EXPECT_EQ(error.rfind("run.zvr: ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(r.next(), RecordingReader::Next::End) << c.what << ": a refused file plays nothing";
    }
}

TEST(RecordingFile, AnswersFromOutsideComeBackBetweenTheFramesTheyCameBefore) {
    const double frame = 1.0 / 50;
    // The raw string needs the delimiter j because the body contains )" itself, which would end a
    // plain one.
    const ServiceAnswer login{ServiceAnswer::Kind::Backend,
                              0,
                              "LoginWithCustomId",
                              200,
                              R"j({"PlayerId":"P1","SessionTicket":"(left out of recordings)"})j",
                              ""};
    // A request that failed before any reply: status 0, no body, and the reason in the last field.
    // The empty fields must come back empty.
    const ServiceAnswer refused{ServiceAnswer::Kind::HttpGet, 3, "", 0, "", "Connection refused"};
    const ServiceAnswer huge{ServiceAnswer::Kind::Backend,           1, "GetLeaderboard", 200,
                             std::string(kMaxAnswerBytes + 10, 'x'), ""};
    RecordingWriter w(sampleHeader());
    // The answers that follow must close this run, or they would come back after later quiet
    // frames.
    for (int i = 0; i < 3; ++i) w.frame(frame, {}, {}); // in one run of quiet frames
    w.answer(login);
    w.answer(refused);
    w.frame(frame, {}, {});
    w.answer(huge);
    w.frame(frame, {}, {});

    RecordingReader r;
    std::string error;
    ASSERT_TRUE(r.open(w.finish(), "run.zvr", error)) << error;
    using Next = RecordingReader::Next;
    std::vector<ServiceAnswer> answers;
    std::string order;
    for (Next n; (n = r.next()) != Next::End;) {
        order += n == Next::Frame ? 'F' : n == Next::Answer ? 'A' : 'S';
        if (n == Next::Answer) answers.push_back(r.answer());
    }
    // No sample was written, so no S appears; login and refused keep their order between the third
    // and fourth frame.
    EXPECT_EQ(order, "FFFAAFAF");
    ASSERT_EQ(answers.size(), 3u);
    // The third answer is left out because its body comes back shorter than it went in.
    for (size_t i = 0; i < 2; ++i) {
        const ServiceAnswer& wanted = i == 0 ? login : refused;
        EXPECT_EQ(answers[i].kind, wanted.kind) << i;
        EXPECT_EQ(answers[i].request, wanted.request) << i;
        EXPECT_EQ(answers[i].operation, wanted.operation) << i;
        EXPECT_EQ(answers[i].status, wanted.status) << i;
        EXPECT_EQ(answers[i].body, wanted.body) << i;
        EXPECT_EQ(answers[i].error, wanted.error) << i;
    }
    EXPECT_EQ(answers[2].body.size(), kMaxAnswerBytes) << "a body longer than a recording holds is cut";
    // Answers do not count as frames.
    EXPECT_EQ(r.frames(), 5);
}
