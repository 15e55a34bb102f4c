#pragma once
// The headless runner's command line.

#include <cstdint>
#include <optional>
#include <string>

namespace CLI {
class ParseError;
}

namespace zv::app {

/// Exit status of a run that ended but whose progress could not be saved.
inline constexpr int kExitNotSaved = 3;
/// Exit status of a run that ended but could not load the newest saved progress (a damaged copy,
/// kept aside): it went on from an older copy or from nothing.
inline constexpr int kExitNewestLost = 4;

/// What one headless run does; the defaults are those of a bare `zelvora --headless`.
struct HeadlessOptions {
    std::string scene;         ///< empty: the first scene
    double seconds = 60;       ///< game length in frames of 1/fps (rounded to the nearest frame)
    double fps = 60;           ///< frames per second; the frame time is fixed at 1/fps
    uint64_t seed = 1;         ///< the world's random seed
    std::string dataDir;       ///< empty: the user's data folder
    std::string scriptPath;    ///< empty: no script
    std::string tracePath;     ///< empty: no trace
    std::string recordPath;    ///< empty: the session is not recorded
    std::string recordRunPath; ///< empty: the last level run's own recording is not written out
    std::string replayPath;    ///< empty: the run is not a replay
    std::string backendUrl;    ///< empty: settings.ini's backendUrl, else the game's own service
    bool verifyReplay = false; ///< the replay stops with status 1 at the first differing state
    /// A verified replay of a run under a key: the seed the service issued with the key, played
    /// under instead of the one the recording names.
    std::optional<uint64_t> runSeed;
    bool autoplay = false;     ///< the bot steers and presses
    bool offline = false;      ///< the device reports the network unreachable
    bool help = false;         ///< print the usage and stop
    bool version = false;      ///< print the version and stop

    /// Frames the run lasts when nothing ends it earlier.
    int64_t frames() const;
    double frameTime() const { return 1.0 / fps; }
};

/// Reads the command line (`--headless` itself is accepted and ignored; "--opt=value" works
/// too). On failure returns false with `error` naming the option.
bool parseHeadlessOptions(int argc, char** argv, HeadlessOptions& out, std::string& error);

/// A command-line parse error in the words of the game's messages ("--seconds needs a value").
std::string describeOptionError(const CLI::ParseError& e);

/// What `--version` prints: "zelvora" and the game's version.
const char* versionLine();

/// The usage text printed by `--help`.
const char* headlessUsage();

} // namespace zv::app
