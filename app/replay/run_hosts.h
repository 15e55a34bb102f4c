#pragma once
// The front ends' run hosts (online/front_end_runs.h) and the device that carries one. A game the player
// plays keeps its keys in the data folder's "run-keys", records each run (the recorder's) and
// keeps the runs of the window and the page in the data folder's archive; a recording played back
// takes its runs' keys from the recording and keeps nothing.

#include "app/replay/recorder.h"
#include "online/front_end_runs.h"
#include "online/run_keys.h"
#include "services/device.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv::replay {

/// A front end's device: the headless one, with a run host.
class GameDevice : public HeadlessDevice, public FrontEndRunsProvider {
public:
    using HeadlessDevice::HeadlessDevice;
    FrontEndRuns& runHost() override { return host ? *host : nothing_; }
    /// The host; the front end sets it before the world is made.
    std::unique_ptr<FrontEndRuns> host;

private:
    FrontEndRuns nothing_;
};

/// The runs of a game the player plays.
class PlayedRuns final : public FrontEndRuns {
public:
    /// Keys in `dataDir`/run-keys; with `keepRuns`, each run ended goes to `dataDir`'s archive.
    PlayedRuns(std::string dataDir, bool keepRuns);

    /// Records the runs with `recorder` (its `runEnded` is this host's from now on).
    void recordWith(Recorder* recorder);

    std::optional<RunKey> takeKey() override;
    void runBegan(World& world, const std::optional<RunKey>& key) override;
    int keysKept() const override;
    void keepKeys(const std::vector<RunKey>& keys) override;
    void playNextUnder(const RunKey& key) override;
    std::vector<uint8_t> runRecording() override;
    std::optional<RunKey> runKey() const override { return current_; }
    std::optional<KeptRun> bestUnsentRun() override;
    void runSent(const std::string& runKey) override;
    std::string pictureSaved(const std::string& file) override;
    void replayLastRun() override { replayAsked = true; }
    void watch(std::vector<uint8_t> recording, std::string caption, std::string board) override;
    std::string boardToReopen() override;

    /// The run just ended (or in progress), for `replayLastRun`; empty when there was none.
    std::vector<uint8_t> lastRun();

    /// Set by `replayLastRun`; the front end takes it back when it starts the replay.
    bool replayAsked = false;
    /// A watched run asked for, until the front end takes it.
    struct Watch {
        std::vector<uint8_t> recording;
        std::string caption, board;
    };
    std::optional<Watch> watchAsked;
    /// The board a watched run came from, opened again by the menu once.
    std::string reopen;
    /// Where the score picture goes (the page hands it to the browser); unset: it stays in the cache.
    std::function<std::string(const std::string& file)> savePicture;

private:
    RunKeyStock load() const;
    void store(const RunKeyStock& stock) const;
    void ended(RecordedRun run);

    std::string dataDir_;
    bool keepRuns_;
    Recorder* recorder_ = nullptr;
    std::optional<RunKey> next_;    ///< asked for the next run (the day's)
    std::optional<RunKey> current_; ///< the run in progress's
    std::vector<uint8_t> lastEnded_;
};

/// The runs of a recording played back: each run is played under the key the recording names
/// (its header's, or a key record's before the level's load); with an issued seed (the service's,
/// re-playing a submitted run) the header's key is played under that seed instead of its own.
class ReplayedRuns final : public FrontEndRuns {
public:
    std::optional<RunKey> takeKey() override;
    void playNextUnder(const RunKey& key) override { next_ = key; }

private:
    std::optional<RunKey> next_;
};

} // namespace zv::replay
