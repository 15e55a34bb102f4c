#include "server/runs/run_verifier.h"

#include "recording/recording.h"
#include "recording/recording_reader.h"
#include "server/http/api_error.h"
#include "server/runs/run_rows.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zv::server {
namespace {

/// A re-play's summary line is short; anything longer is cut here.
constexpr size_t maxOutput = 64 * 1024;
/// Wall time past the CPU limit before a stalled re-play (asleep, not spinning) is killed.
constexpr int wallGraceSeconds = 5;

/// The value of each base64 digit (RFC 4648), 64 for a character that is none.
constexpr std::array<uint8_t, 256> base64Digits = [] {
    std::array<uint8_t, 256> digits{};
    digits.fill(64);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint8_t i = 0; i < 64; ++i) digits[static_cast<unsigned char>(alphabet[i])] = i;
    return digits;
}();

/// `text` in base64 with its padding, decoded a table look-up a character (a recording is no
/// secret: no need for the constant time a key's decoding takes).
std::vector<uint8_t> decodeBase64(const std::string& text, size_t maxBytes) {
    if (text.size() > (maxBytes + 2) / 3 * 4)
        throw ApiError(413, "RecordingTooLarge",
                       "Recording: over " + std::to_string(maxBytes) + " bytes");
    auto notBase64 = [] { return ApiError(400, "InvalidRecording", "Recording: not base64"); };
    if (text.size() % 4 != 0) throw notBase64();
    const size_t padding = text.empty() ? 0 : text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    std::vector<uint8_t> bytes(text.size() / 4 * 3 - padding);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    size_t out = 0;
    for (size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            uint8_t digit = base64Digits[in[at + k]];
            if (digit == 64) {
                if (!(last && in[at + k] == '=' && k >= 4 - padding)) throw notBase64();
                digit = 0;
            }
            group = group << 6 | digit;
        }
        bytes[out++] = static_cast<uint8_t>(group >> 16);
        if (out < bytes.size()) bytes[out++] = static_cast<uint8_t>(group >> 8);
        if (out < bytes.size()) bytes[out++] = static_cast<uint8_t>(group);
    }
    if (bytes.size() > maxBytes)
        throw ApiError(413, "RecordingTooLarge", "Recording: over " + std::to_string(maxBytes) + " bytes");
    return bytes;
}

/// The re-player built without the window, the sound and the fonts: beside this program in a
/// build folder, and where an install puts it (ZV_INSTALLED_REPLAYER, relative to the program).
std::string defaultReplayer() {
    std::error_code ignored;
    auto here = std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
    auto beside = here / "zelvora-replayer";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
    return (here / ZV_INSTALLED_REPLAYER).lexically_normal().string();
}

/// A temporary file holding the recording, removed with the object.
struct RecordingFile {
    std::string path;
    explicit RecordingFile(const std::vector<uint8_t>& bytes) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvora-run-XXXXXX").string();
        int fd = mkstemp(pattern.data());
        if (fd < 0) throw std::runtime_error("cannot make a file for the re-play");
        path = pattern;
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0 && errno != EINTR) {
                ::close(fd);
                throw std::runtime_error("cannot write the recording for its re-play");
            }
            if (n > 0) done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    ~RecordingFile() { ::unlink(path.c_str()); }
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
};

/// How a re-play process ended.
struct Ending {
    int exitCode = -1; ///< -1 when killed by a signal
    int signal = 0;
    bool timedOut = false;
    std::string output;
};

Ending replayInProcess(const RunLimits& limits, int cpuSeconds, const std::string& replayer,
                       const std::string& file, std::uint64_t seed) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for the re-play");
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> args = {replayer, "--headless", "--verify-replay", file, "--run-seed", RunRows::seedText(seed)};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    char* envp[] = {const_cast<char*>("SDL_VIDEODRIVER=dummy"), const_cast<char*>("SDL_AUDIODRIVER=dummy"),
                    nullptr};
    const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 1};
    [[maybe_unused]] const rlimit memory{rlim_t(limits.memoryBytes), rlim_t(limits.memoryBytes)};
    const rlimit noCore{0, 0};
    pid_t child = fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("cannot start a re-play process");
    }
    if (child == 0) {
        setrlimit(RLIMIT_CPU, &cpu);
#if !defined(ZV_SANITIZED)
        // A sanitizer build reserves terabytes of address space for its shadow memory as it
        // starts: there a re-play is held by its CPU time and the wall clock alone.
        setrlimit(RLIMIT_AS, &memory);
#endif
        setrlimit(RLIMIT_CORE, &noCore);
        prctl(PR_SET_PDEATHSIG, SIGKILL); // a re-play ends with the verifier that waits for it
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execve(replayer.c_str(), argv.data(), envp);
        _exit(127);
    }
    ::close(out[1]);
    Ending ending;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(cpuSeconds + wallGraceSeconds);
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ending.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd ready{out[0], POLLIN, 0};
        int n = poll(&ready, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (ending.output.size() < maxOutput)
            ending.output.append(buffer, std::min(static_cast<size_t>(got), maxOutput - ending.output.size()));
    }
    ::close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) ending.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
    return ending;
}

/// A reader over a recording; nothing when it does not read (one an earlier build verified may
/// be of another file form).
std::optional<replay::RecordingReader> readerOf(std::vector<uint8_t> bytes, const RunLimits& limits) {
    replay::RecordingReader reader;
    std::string why;
    if (!reader.open(std::move(bytes), "Recording", why, {limits.maxFrames, replay::kLongestFrameSeconds}))
        return std::nullopt;
    return reader;
}

RunVerdict refused(std::int32_t score, const char* code, std::string message) {
    return RunVerdict{false, score, code, std::move(message), {}};
}

} // namespace

RunVerifier::RunVerifier(RunLimits limits) : limits_(std::move(limits)) {
    if (limits_.replayer.empty()) limits_.replayer = defaultReplayer();
}

int RunVerifier::cpuSecondsFor(double gameSeconds) const {
    const double wanted = limits_.cpuStartSeconds + limits_.cpuSecondsPerMinute * gameSeconds / 60;
    return static_cast<int>(std::clamp(std::ceil(wanted), 1.0, double(std::max(1, limits_.cpuSeconds))));
}

CheckedRun RunVerifier::check(const std::string& base64, const RunKeyRow& key) const {
    std::vector<uint8_t> bytes = decodeBase64(base64, limits_.maxBytes);
    replay::RecordingReader reader;
    std::string why;
    if (!reader.open(std::move(bytes), "Recording", why, {limits_.maxFrames, replay::kLongestFrameSeconds})) {
        switch (reader.fault()) {
        case replay::RecordingFault::OtherVersion: throw ApiError(400, "UnsupportedVersion", why);
        case replay::RecordingFault::TooLong: throw ApiError(400, "RecordingTooLong", why);
        default: throw ApiError(400, "InvalidRecording", why);
        }
    }
    if (reader.header().gameVersion != replay::gameVersion())
        throw ApiError(400, "UnsupportedVersion",
                       "Recording: made by game version " + reader.header().gameVersion.substr(0, 32) +
                           "; this service re-plays " + replay::gameVersion());
    const replay::RecordingHeader& h = reader.header();
    if (h.scene != "Level")
        throw ApiError(400, "NotALevelRun", "Recording: not a level run's own recording (it opens \"" +
                                                h.scene.substr(0, 32) + "\")");
    if (h.runKey != key.runKey || h.seed != key.seed)
        throw ApiError(400, "WrongRunKey", "Recording: not played under the key it is sent with, and its seed");
    if (!key.day.empty()) {
        // A day's run is told from the day's other runs by the states it was sampled in (see
        // judge): it must hold every sample the game writes, one after each kSampleEveryFrames
        // frames, or frames could be added to a copy where nothing is compared.
        std::int64_t due = replay::kSampleEveryFrames;
        for (auto next = reader.next(); next != replay::RecordingReader::Next::End && due <= reader.frames();
             next = reader.next())
            if (next == replay::RecordingReader::Next::Sample && reader.sample().frame == due)
                due += replay::kSampleEveryFrames;
        if (due <= reader.frames())
            throw ApiError(400, "InvalidRecording",
                           "Recording: a day's run without the state sample the game writes after frame " +
                               std::to_string(due));
    }
    return CheckedRun{base64, reader.seconds(), cpuSecondsFor(reader.seconds())};
}

bool RunVerifier::canReplay() const { return access(limits_.replayer.c_str(), X_OK) == 0; }

RunVerdict RunVerifier::judge(const QueuedRun& run, const EarlierRuns& earlier) const {
    // A missing re-player is this verifier's fault, not the run's: the run stays queued.
    if (!canReplay())
        throw std::runtime_error("cannot run the re-player " + limits_.replayer);
    std::vector<uint8_t> bytes = decodeBase64(run.recording, limits_.maxBytes);
    RunVerdict verdict = replay(run, bytes);
    if (!verdict.verified || !run.daySeed) return verdict; // any other key's seed is its own
    // Every player of a day flies under the day's seed: a verified run of the day, watched and
    // sent again under another key, re-plays as it did, cut short or not. It passes through the
    // very state at its last sample that the earlier run did after as many frames (edits that
    // leave the samples as they were change nothing the re-play checks); two runs played apart
    // do not (two that never touched the screen are one run).
    std::optional<replay::RecordingReader> reader = readerOf(std::move(bytes), limits_);
    if (!reader) return refused(verdict.score, "InvalidRecording", "the recording does not read");
    const std::int64_t last = reader->frames() / replay::kSampleEveryFrames * replay::kSampleEveryFrames;
    std::optional<replay::StateSample> state;
    reader->rewind();
    for (auto next = reader->next(); next != replay::RecordingReader::Next::End; next = reader->next()) {
        // One state a sampled frame: at most the frames' count over kSampleEveryFrames of them.
        const std::int64_t frame = reader->sample().frame;
        if (next != replay::RecordingReader::Next::Sample || frame % replay::kSampleEveryFrames != 0 ||
            (!verdict.states.empty() && frame <= verdict.states.back().first))
            continue;
        verdict.states.emplace_back(frame, reader->sample().hash());
        if (frame == last) state = reader->sample();
    }
    if (last == 0) return verdict; // a few seconds of play
    if (state ? earlier(last, state->hash()) : earlier(last, std::nullopt)) {
        verdict = refused(verdict.score, "RunCopied",
                          state ? "the run is one verified before, sent again under another key"
                                : "the run lacks the state sample after frame " + std::to_string(last) +
                                      ", which would tell it from a run verified before under its seed");
    }
    return verdict;
}

RunVerdict RunVerifier::replay(const QueuedRun& run, const std::vector<uint8_t>& bytes) const {
    RecordingFile file(bytes);
    const int cpuSeconds = run.cpuSeconds > 0 ? std::min(run.cpuSeconds, limits_.cpuSeconds) : limits_.cpuSeconds;
    Ending ending = replayInProcess(limits_, cpuSeconds, limits_.replayer, file.path, run.seed);
    if (ending.timedOut || ending.signal == SIGXCPU || ending.signal == SIGKILL)
        return refused(0, "VerificationFailed", "the re-play ran past its time limit");
    if (ending.signal != 0)
        return refused(0, "VerificationFailed",
                       "the re-play crashed (signal " + std::to_string(ending.signal) + ")");
    // 126 and 127 are the program's start failing (not executable, a library missing, as the
    // loader and the exec above say): the verifier's fault, not the run's, so the run stays queued.
    if (ending.exitCode == 126 || ending.exitCode == 127)
        throw std::runtime_error("the re-player " + limits_.replayer + " could not start (status " +
                                 std::to_string(ending.exitCode) + ")");
    if (ending.exitCode == 1) return refused(0, "ScoreNotReproduced", "the re-play left the recorded run");
    if (ending.exitCode == 2) return refused(0, "InvalidRecording", "the re-play refused the recording");
    if (ending.exitCode != 0)
        return refused(0, "VerificationFailed",
                       "the re-play failed (status " + std::to_string(ending.exitCode) + ")");
    auto summary = nlohmann::json::parse(ending.output, nullptr, false);
    if (!summary.is_object() || !summary.contains("score") || !summary["score"].is_number_integer())
        return refused(0, "VerificationFailed", "the re-play gave no score");
    auto score = summary["score"].get<std::int64_t>();
    if (score < INT32_MIN || score > INT32_MAX) return refused(0, "VerificationFailed", "the re-play's score is out of range");
    auto played = static_cast<std::int32_t>(score);
    if (played != run.claimed)
        return refused(played, "ScoreNotReproduced",
                       "the re-play scores " + std::to_string(played) + ", not the claimed " +
                           std::to_string(run.claimed));
    return RunVerdict{true, played, "", "", {}};
}

} // namespace zv::server
