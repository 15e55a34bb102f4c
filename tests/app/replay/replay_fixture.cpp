/*
 * Gives the replay tests three ways to work with a recording: make or verify one in-process, start
 * the real binary, or edit a recording's contents. recordLevel() and verify() fill in options and
 * hand them to run(), which uses the game's own scenes. zelvora() starts a child process instead,
 * for tests that need its exit status and printed output. rewrite() passes a recording through the
 * reader and the writer, so an edited copy is well formed and any mismatch shows up during play.
 * Scratch files live in dir_, which SetUp creates and TearDown removes.
 */
#include "tests/app/replay/replay_fixture.h"

#include "platform/paths.h"
#include "scenes/scenes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

// POSIX leaves this declaration to the program; the child is given the same environment.
extern char** environ;

namespace zv::test {

void ReplayTest::SetUp() { dir_ = makeTempDir("zelvora-replay-test"); }

void ReplayTest::TearDown() {
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal, so cleaning up cannot fail a
    // test.
    std::filesystem::remove_all(dir_, ignored);
}

app::HeadlessResult ReplayTest::run(const app::HeadlessOptions& options) {
    return app::runHeadless(options, app::SceneSet{scenes::registerAllWith, scenes::firstScene});
}

app::HeadlessResult ReplayTest::recordLevel(const std::string& file, uint64_t seed, double seconds,
                                            bool autoplay, const std::string& script) {
    app::HeadlessOptions o;
    o.scene = "Level";
    o.seed = seed;
    o.seconds = seconds;
    o.autoplay = autoplay;
    o.scriptPath = script;
    // Runs with different seeds get separate data folders; a second run with the same seed in one
    // test shares the first one's.
    o.dataDir = path("data-" + std::to_string(seed));
    o.recordPath = file;
    return run(o);
}

app::HeadlessResult ReplayTest::verify(const std::string& file) {
    app::HeadlessOptions o;
    // Scene and seed are not set here, as the recording's header carries both.
    o.replayPath = file;
    o.verifyReplay = true;
    return run(o);
}

Exit ReplayTest::zelvora(const std::vector<std::string>& args) const {
    std::string binary = std::string(ZV_BIN_DIR) + "/zelvora";
    std::vector<std::string> all = {binary, "--headless"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so all must be complete before this and stay unchanged
    // until the spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = path("stdout.txt"), errPath = path("stderr.txt");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Files need no reader while the child runs, whereas a full pipe would block it during
    // waitpid. A later call overwrites them.
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Exit e;
    int spawned = posix_spawn(&pid, binary.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    EXPECT_EQ(spawned, 0) << "cannot start " << binary;
    if (spawned != 0) return e;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal reports 128 plus its number, as shells do: signal 9 gives 137.
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    auto text = [](const std::string& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    e.out = text(outPath);
    e.err = text(errPath);
    return e;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> rewrite(const std::vector<uint8_t>& bytes,
                             const std::function<void(int64_t frame, replay::RecordedFrame&)>& change,
                             const std::function<void(ServiceAnswer&)>& changeAnswer) {
    replay::RecordingReader in;
    std::string error;
    // A failed open does not stop here: next() then gives End at once and the result has no
    // frames.
    EXPECT_TRUE(in.open(bytes, "recording", error)) << error;
    replay::RecordingWriter out(in.header());
    int64_t frame = 0;
    for (;;) {
        auto next = in.next();
        if (next == replay::RecordingReader::Next::End) break;
        if (next == replay::RecordingReader::Next::Sample) {
            out.sample(in.sample());
            continue;
        }
        if (next == replay::RecordingReader::Next::Answer) {
            ServiceAnswer a = in.answer();
            if (changeAnswer) changeAnswer(a);
            out.answer(a);
            continue;
        }
        replay::RecordedFrame f = in.frame();
        // Frames are numbered from 1. change is called without a check and must be set, while
        // changeAnswer may be empty.
        change(++frame, f);
        out.frame(f.frameSeconds, f.touches, f.actions);
    }
    return out.finish();
}

std::string withoutWallTime(const std::string& summary) {
    // Removes the field with the comma after it, so it must not come last:
    // {"wallSeconds":0.4,"frames":60} becomes {"frames":60}.
    return std::regex_replace(summary, std::regex(R"("wallSeconds":[^,]*,)"), "");
}

} // namespace zv::test
