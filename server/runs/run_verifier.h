#pragma once
// Scores enter the board only through a re-play of their run. `check` looks at a submitted
// recording before any work is spent on it; `judge` re-plays a queued run with the game's own
// headless verifier in a process of its own, held to CPU-time and memory limits, so that a
// crafted recording can crash or stall only that process.

#include "server/store/store.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::server {

/// What a submitted recording may be and how its re-play is held.
struct RunLimits {
    std::size_t maxBytes = 2 << 20;     ///< the recording's bytes at most
    std::int64_t maxFrames = 108'000;   ///< frames at most (30 minutes at 60 frames a second)
    int cpuSeconds = 20;                ///< CPU time of one re-play at most (RLIMIT_CPU)
    /// A re-play's CPU time by the game time it claims: this much to start, and this much a
    /// minute of play (a ten-minute run re-plays in about 0.2 s of one core), up to `cpuSeconds`.
    double cpuStartSeconds = 2;
    double cpuSecondsPerMinute = 0.6;
    std::size_t memoryBytes = 1ull << 30; ///< address space of one re-play (RLIMIT_AS; not in sanitizer builds)
    std::string replayer; ///< the re-player; empty: "zelvora-replayer" beside this program or where it is installed
};

/// A recording that passed the checks, ready to queue.
struct CheckedRun {
    std::string recording; ///< base64, as sent
    double gameSeconds = 0; ///< the game time its frames add up to
    int cpuSeconds = 0;     ///< the CPU time its re-play may take
};

class RunVerifier {
public:
    explicit RunVerifier(RunLimits limits);

    /// Checks a recording sent in base64 under `key` against the limits, its format and game
    /// version, and its run: a level run played under that key and its seed. Throws ApiError
    /// naming what is wrong. Its work is bounded by the byte limit whatever the recording holds:
    /// frames are counted a record at a time, and the count stops at the frame limit.
    CheckedRun check(const std::string& base64, const RunKeyRow& key) const;
    /// The CPU time a re-play of `gameSeconds` of play may take.
    int cpuSecondsFor(double gameSeconds) const;
    /// Re-plays `run` under its key's seed (not one read from its file) and compares its score
    /// with the claim. A run that reproduces it and passes through the same state at its last
    /// sample as a run verified before under its seed did after as many frames (or lacks that
    /// sample where such a run has one) is that run again, sent under another key (a day's run,
    /// whose seed every player shares): it is refused `RunCopied`. A verified day's run's sampled
    /// states come with its verdict, to be kept (no other run's do). A re-play that fails to start (no executable,
    /// no temporary file) throws: the run stays queued.
    RunVerdict judge(const QueuedRun& run, const EarlierRuns& earlier) const;
    /// Whether the re-player is there to be run.
    bool canReplay() const;

    const RunLimits& limits() const { return limits_; }

private:
    /// The re-play's own verdict on `run`, whose recording is `bytes`: the claim reproduced or not.
    RunVerdict replay(const QueuedRun& run, const std::vector<uint8_t>& bytes) const;

    RunLimits limits_;
};

} // namespace zv::server
