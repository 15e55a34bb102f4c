#pragma once
// Shared by the replay tests: a temporary folder, headless runs in this process or as the real
// executable, and a way to rewrite a recording's input while keeping it a sound file.

#include "app/headless/runner.h"
#include "recording/recording_reader.h"
#include "recording/recording_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zv::test {

/// What the real executable did.
struct Exit {
    int status = -1;
    std::string out, err;
};

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// `name` inside the test's folder.
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    /// A headless run of the game's own scenes, in this process.
    static app::HeadlessResult run(const app::HeadlessOptions& options);
    /// A headless run of the Level scene under `seed` for `seconds`, recorded into `file`, with a
    /// data folder of its own.
    app::HeadlessResult recordLevel(const std::string& file, uint64_t seed, double seconds,
                                    bool autoplay = true, const std::string& script = "");
    /// `--verify-replay file`, in this process.
    static app::HeadlessResult verify(const std::string& file);
    /// Runs `zelvora --headless ARGS...` as a child process.
    Exit zelvora(const std::vector<std::string>& args) const;

    std::string dir_;
};

/// A file's bytes ({} when missing).
std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

/// The recording in `bytes` written again, with `change` applied to each frame (numbered from 1)
/// and `changeAnswer` to each answer from outside, its samples kept as they were: a sound file
/// whose input says something else.
std::vector<uint8_t> rewrite(const std::vector<uint8_t>& bytes,
                             const std::function<void(int64_t frame, replay::RecordedFrame&)>& change,
                             const std::function<void(ServiceAnswer&)>& changeAnswer = {});

/// The summary line without its wall-clock time, for comparing two runs.
std::string withoutWallTime(const std::string& summary);

} // namespace zv::test
