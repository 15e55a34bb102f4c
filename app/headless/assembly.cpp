#include "app/headless/assembly.h"

#include "app/front_ends.h"
#include "app/headless/data_folder.h"
#include "app/headless/json.h"
#include "app/replay/playback.h"
#include "app/replay/recorder.h"
#include "app/replay/run_hosts.h"
#include "menus/main_menu_script.h"
#include "platform/world.h"
#include "services/device.h"
#include "services/prefs.h"

#include <cstdio>
#include <utility>

namespace zv::app {

AssembledGame::AssembledGame() = default;
AssembledGame::AssembledGame(AssembledGame&&) noexcept = default;
AssembledGame& AssembledGame::operator=(AssembledGame&&) noexcept = default;
AssembledGame::~AssembledGame() {
    if (runs && recorder) runs->recordWith(nullptr); // the host outlives the recorder, in the device
}

namespace {

AssembledGame failed(std::string error) {
    AssembledGame game;
    game.error = std::move(error);
    return game;
}

} // namespace

AssembledGame assembleGame(const DataFolder& folder, GameAssembly parts) {
    replay::Playback* playback = parts.playback;
    if (playback) {
        playback->applySettings(parts.settings);
        parts.clockStart = playback->header().startClock;
        parts.reachable = !playback->header().offline;
    }
    const scenes::GameSettings& settings = parts.settings;

    replay::GameDevice& device = *parts.device;
    device.screen = deviceScreen; // a finger moves the plane one to one (see front_ends.h)
    // A replay's world resumes the recorded world's clock, and its front end counts the seconds
    // from there: the device reads the same dates.
    device.clock = [runSeconds = parts.runSeconds, clockStart = parts.clockStart] {
        return replay::runClock(clockStart, *runSeconds);
    };
    // A replay's runs are played under the keys its recording names; a game played keeps its own.
    replay::PlayedRuns* played = nullptr;
    if (playback) {
        device.host = std::make_unique<replay::ReplayedRuns>();
    } else {
        auto runs = std::make_unique<replay::PlayedRuns>(folder.path(), parts.keepRuns);
        played = runs.get();
        device.host = std::move(runs);
    }
    device.reachable = parts.reachable;
    std::string adError;
    device.ads().options = AdNetworkOptions::fromSettings(settings.adFillRate, settings.adFailure, &adError);
    if (!adError.empty()) {
        std::string line = parts.settingsName + ": " + adError;
        if (parts.strictSettings) return failed(std::move(line));
        std::fprintf(stderr, "zelvora: %s (using the default)\n", line.c_str());
    }
    device.ads().options.seed = parts.seed;

    WorldServices services;
    services.device = parts.device;
    services.prefs = std::make_shared<FilePreferences>(); // the data folder opens the real one
    services.renderer = std::move(parts.renderer);
    services.audio = std::move(parts.audio);
    services.seed = parts.seed;

    AssembledGame game;
    game.clockStart = parts.clockStart;
    game.world = std::make_unique<World>(std::move(services));
    World& world = *game.world;
    parts.scenes.registerScenes(world, settings);
    game.scene = parts.scene.empty() ? parts.scenes.firstScene : parts.scene;
    if (!world.hasScene(game.scene)) return failed("--scene: no scene called \"" + excerpt(game.scene) + "\"");
    world.log().echo = parts.echoLog;
    if (std::string error; parts.worldMade && !parts.worldMade(world, error)) return failed(std::move(error));

    if (playback)
        device.holdRequests(); // the recording answers them: no service is asked anything
    else if (parts.connect)
        parts.connect(world, device);
    folder.openStore(world);
    if (playback) playback->restoreStore(world.prefs());
    if (parts.storeOpened) parts.storeOpened(world);

    if (playback) playback->prepare(world, parts.issuedSeed);
    // The recorder before the scene loads: its header holds the store the session begins with,
    // and a level that opens the session begins its run as it loads.
    if (!playback) {
        const replay::RecordingHeader header =
            replay::Recorder::headerFor(world, settings, parts.seed, parts.recordedAs.fps, game.scene,
                                        parts.recordedAs.frontEnd, game.clockStart);
        game.recorder = std::make_unique<replay::Recorder>(world, header, parts.keepSession);
        played->recordWith(game.recorder.get());
        game.runs = played;
    }
    if (parts.freshStart) MainMenuScript::initDone = false;
    world.loadSceneNow(game.scene);
    return game;
}

} // namespace zv::app
