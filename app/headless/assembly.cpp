#include "app/headless/assembly.h"

#include "app/front_ends.h"
#include "app/headless/data_folder.h"
#include "app/headless/json.h"
#include "app/replay/playback.h"
#include "app/replay/recorder.h"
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
AssembledGame::~AssembledGame() = default;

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

    HeadlessDevice& device = *parts.device;
    device.screen = deviceScreen; // a finger moves the plane one to one (see front_ends.h)
    device.clock = [runSeconds = parts.runSeconds, clockStart = parts.clockStart] {
        return replay::runClock(clockStart, *runSeconds);
    };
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

    // The header before the scene loads: it holds the store the run begins with.
    replay::RecordingHeader header;
    if (parts.record)
        header = replay::Recorder::headerFor(world, settings, parts.seed, parts.record->fps, game.scene,
                                             parts.record->frontEnd, game.clockStart);
    if (parts.freshStart) MainMenuScript::initDone = false;
    world.loadSceneNow(game.scene);
    if (parts.record) game.recorder = std::make_unique<replay::Recorder>(world, header);
    return game;
}

} // namespace zv::app
