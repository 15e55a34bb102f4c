#pragma once
// The game put together, one way for every front end: the device set up (screen, clock, network,
// ads, its run host), the world made over it, its scenes registered, its backend client given,
// the store opened (a replay's restored into it, and its generators and first key set), the
// recorder started (the runs are always recorded, the session when asked) and the first scene
// loaded. The window, the page and the headless runner each make their own device and say in
// `GameAssembly` what differs; a replay's recording decides the rest.

#include "recording/recording.h"
#include "scenes/game_settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zv {
class AudioOutput;
class HeadlessDevice;
class Renderer;
class World;
} // namespace zv

namespace zv::replay {
class GameDevice;
class Playback;
class PlayedRuns;
class Recorder;
} // namespace zv::replay

namespace zv::app {

class DataFolder;

/// The scenes a run can open and the one it opens by default.
struct SceneSet {
    std::function<void(World&, const scenes::GameSettings&)> registerScenes; ///< with the run's settings
    std::string firstScene; ///< opened when no scene is asked for
};

/// How the game's recordings name their front end and frame rate in their headers.
struct RecordedAs {
    double fps = 60; ///< the frame rate it names
    replay::FrontEnd frontEnd = replay::FrontEnd::Headless;
};

/// What a front end brings to the game and how it wants it put together.
struct GameAssembly {
    scenes::GameSettings settings; ///< as the data folder's settings.ini has them (a replay's replace them)
    std::shared_ptr<replay::GameDevice> device; ///< the front end's own device; its screen, clock,
                                                ///< network, ads and run host are set here
    SceneSet scenes;
    std::string scene; ///< the scene to open; "" for the scene set's first
    uint64_t seed = 1;
    int64_t clockStart = 0; ///< the local clock when the session begins (a replay's own replaces it)
    /// The game's seconds so far, kept by the front end's frame loop: the device's clock reads
    /// `clockStart` plus these (and, in a replay, the seconds its recording began after its
    /// session's start), so that a replay reads the same dates. Outlives the world.
    const double* runSeconds = nullptr;
    bool reachable = true; ///< whether the device has a network (a replay's own replaces it)
    std::shared_ptr<Renderer> renderer; ///< nullptr: nothing is drawn
    std::shared_ptr<AudioOutput> audio; ///< nullptr: nothing sounds
    replay::Playback* playback = nullptr; ///< set: the game is this recording, played back
    /// A verified replay of a run: the seed the service issued with the run's key, which the run
    /// is played under rather than the one its recording names.
    std::optional<uint64_t> issuedSeed;
    RecordedAs recordedAs;    ///< how the recordings of a game played name their front end and pace
    bool keepSession = false; ///< the session is recorded too, from its first frame (runs always are)
    bool keepRuns = true;     ///< each run ended goes to the data folder's archive
    /// Whether the run is a new start of the application, so the main menu's first-start flag is
    /// down again; a front end's later sessions in the same process are not.
    bool freshStart = true;
    bool echoLog = false; ///< log lines go to standard error as well
    /// How a problem with a settings line names the file.
    std::string settingsName = "settings.ini";
    /// A settings line that cannot be used ends the assembly, rather than being told on standard
    /// error and replaced by its default.
    bool strictSettings = false;
    /// Called once the world is made and its scenes registered, before anything is logged: where
    /// a front end watches the log. Returns false with `error` set to give up.
    std::function<bool(World&, std::string& error)> worldMade;
    /// Gives the device its backend client. Not called for a replay: its device holds every request,
    /// which the recording answers.
    std::function<void(World&, HeadlessDevice&)> connect;
    /// Called once the store is open (and a replay's restored into it), before the scene loads.
    std::function<void(World&)> storeOpened;
};

/// The game put together, or why it could not be.
struct AssembledGame {
    std::unique_ptr<World> world; ///< nullptr when it could not be put together
    std::unique_ptr<replay::Recorder> recorder; ///< a game played's; goes before the world
    replay::PlayedRuns* runs = nullptr;         ///< a game played's run host (the device holds it)
    std::string scene;      ///< the scene opened
    int64_t clockStart = 0; ///< the clock the run began at
    std::string error;      ///< one line, when `world` is nullptr

    AssembledGame();
    AssembledGame(AssembledGame&&) noexcept;
    AssembledGame& operator=(AssembledGame&&) noexcept;
    ~AssembledGame();
};

/// Puts the game together over `folder`, whose settings `parts.settings` are. Everything that can
/// be checked (the settings, the scene, `worldMade`) is checked before the store is opened, so a
/// failure leaves the store untouched.
AssembledGame assembleGame(const DataFolder& folder, GameAssembly parts);

} // namespace zv::app
