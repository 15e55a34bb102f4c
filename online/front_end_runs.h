#pragma once
// What the front end does for the game's runs, beside the engine's device: it keeps the keys the
// service issued for runs to come, records each level run from its load, keeps the runs'
// recordings, and plays recordings back (the run just ended, or a watched one).
//
// The game reaches it through its device: `FrontEndRuns::of(world)` is the front end's, or one that
// does none of it, whose runs have no key and no recording (their scores stay claims).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class World;

/// A key the service issued for one run: the level's randomness is drawn from its seed, and the
/// service verifies a run only under a key of its own player, once.
struct RunKey {
    std::string key;       ///< 32 hexadecimal digits
    uint64_t seed = 0;     ///< the run's seed
    int64_t expiresAt = 0; ///< Unix seconds
    std::string day;       ///< the day's run: its UTC day ("2025-01-31"); empty for any other run
    bool ranked = true;    ///< false for a day's run after the player's first of that day
};

/// A run the front end kept, with the score it reached and its key.
struct KeptRun {
    std::vector<uint8_t> recording;
    int score = 0;
    RunKey key;
};

class FrontEndRuns {
public:
    virtual ~FrontEndRuns() = default;

    /// The host of `world`'s device, or one that does nothing.
    static FrontEndRuns& of(World& world);

    // --- keys ---
    /// The key of the run that starts now: the one asked for it (the day's), else the oldest of
    /// those kept that has not expired; none without. A key is given once.
    virtual std::optional<RunKey> takeKey() { return std::nullopt; }
    /// The level began a run under `key` (none: a claim), with the world's generator seeded from
    /// it: the front end's recording of the run starts here.
    virtual void runBegan(World& /*world*/, const std::optional<RunKey>& /*key*/) {}
    /// How many kept keys have not expired: the game asks the service for the rest of its stock.
    virtual int keysKept() const { return 0; }
    /// Keeps keys the service issued, for runs to come (offline ones too).
    virtual void keepKeys(const std::vector<RunKey>& /*keys*/) {}
    /// The next run is played under `key` (the day's run), before any kept one.
    virtual void playNextUnder(const RunKey& /*key*/) {}

    // --- runs ---
    /// The recording of the run in progress (or the one just ended), sealed; empty when nothing
    /// records it.
    virtual std::vector<uint8_t> runRecording() { return {}; }
    /// The key the run in progress is played under.
    virtual std::optional<RunKey> runKey() const { return std::nullopt; }
    /// The best-scoring kept run played under a key and not taken by the service yet, if any.
    virtual std::optional<KeptRun> bestUnsentRun() { return std::nullopt; }
    /// The service took the run played under `runKey` (or refused it for good): it is not sent again.
    virtual void runSent(const std::string& /*runKey*/) {}

    // --- the front end's own views ---
    /// The score picture was written to `file` (in the cache folder): a front end that shares
    /// pictures hands it on (a web page downloads it). Answers where the player finds it.
    virtual std::string pictureSaved(const std::string& file) { return file; }
    /// Asks the front end to play the run just ended again, after this frame. Only the window
    /// can; elsewhere the request is only noted.
    virtual void replayLastRun() {}
    /// Asks the front end to play `recording` (a board's run) in its replay view after this
    /// frame, captioned `caption`, and then to come back to the board `board`.
    virtual void watch(std::vector<uint8_t> /*recording*/, std::string /*caption*/, std::string /*board*/) {}
    /// The board to open again, once, after a watched run ("" for none).
    virtual std::string boardToReopen() { return {}; }
};

/// A device that has a run host (the front ends' do).
class FrontEndRunsProvider {
public:
    virtual ~FrontEndRunsProvider() = default;
    virtual FrontEndRuns& runHost() = 0;
};

} // namespace zv
