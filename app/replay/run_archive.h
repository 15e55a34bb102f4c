#pragma once
// The recorded runs in the data folder: "replays/run-YYYYMMDD-HHMMSS-<score>.zvr", each a level
// run's own recording. After each save the folder keeps the ten newest and the best-scoring one;
// everything else goes.

#include <cstdint>
#include <string>
#include <vector>

namespace zv::replay {

class RunArchive {
public:
    /// How many of the newest runs stay.
    static constexpr size_t kKeepNewest = 10;

    /// The archive in `dataDir`/replays (made when the first run is saved).
    explicit RunArchive(std::string dataDir);

    /// Saves a recording of a run that started at `startClock` (seconds since 1970, the device's
    /// local time) and reached `bestScore`, then prunes. Returns the file's path, or "" with
    /// `error` set when it cannot be written.
    std::string save(const std::vector<uint8_t>& recording, int64_t startClock, int bestScore,
                     std::string& error);
    /// The kept runs, newest first.
    std::vector<std::string> runs() const;
    /// The kept run with the highest score ("" when there is none).
    std::string best() const;
    /// The bytes of the newest kept run that scored `score`; empty when none did.
    std::vector<uint8_t> recordingOf(int score) const;
    /// A kept run: its file and the score its name says it reached.
    struct Kept {
        std::string path;
        int score = 0;
    };
    /// The kept runs with their scores, newest first.
    std::vector<Kept> kept() const;

private:
    struct Entry {
        std::string path, stamp;
        int score = 0;
    };
    std::vector<Entry> entries() const;
    void prune() const;

    std::string folder_;
};

} // namespace zv::replay
