// `zelvora --headless`: the runner's frame loop and its command-line front.
#include "app/headless/runner.h"

#include "app/front_ends.h"
#include "app/headless/assembly.h"
#include "app/headless/autoplay.h"
#include "app/headless/backend_connection.h"
#include "app/headless/data_folder.h"
#include "app/headless/on_demand_renderer.h"
#include "app/headless/script.h"
#include "app/headless/summary.h"
#include "app/headless/trace.h"
#include "app/replay/playback.h"
#include "app/replay/recorder.h"
#include "app/replay/replay_folder.h"
#include "app/replay/run_hosts.h"
#include "recording/byte_io.h"
#include "platform/png.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "scenes/game_settings.h"
#include "scenes/scenes.h"
#include "services/device.h"
#include "services/prefs.h"
#include "testing/harness.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

namespace zv::app {

namespace {

/// The clock of a headless run starts at 1/1/2025 12:00:00 PM, so that dates in log lines and
/// labels repeat from run to run.
constexpr int64_t kRunClockStart = 1735732800; // 2025-01-01 12:00:00 UTC

/// The first active widget of type `T` called `nameOrPath`, or reached by a path.
template <class T> T* findWidget(World& world, const std::string& nameOrPath) {
    if (nameOrPath.find('/') != std::string::npos) {
        GameObject* o = findByPath(world, nameOrPath);
        return o ? o->get<T>() : nullptr;
    }
    for (GameObject* o : world.sceneObjects())
        if (o->activeInHierarchy() && !o->isBeingDestroyed() && o->name() == nameOrPath)
            if (T* widget = o->get<T>()) return widget;
    return nullptr;
}

/// One run in progress: the world, the script's cursor, the finger and the bot.
class Run {
public:
    Run(World& world, const HeadlessOptions& options, const Script& script, Trace* trace,
        HeadlessDevice& device, double& runSeconds, replay::Recorder* recorder)
        : world_(world), options_(options), script_(script), trace_(trace), device_(device),
          runSeconds_(runSeconds), recorder_(recorder) {
        if (options.autoplay) bot_ = std::make_unique<Autoplay>();
        finger_ = device.screenSize() * 0.5f;
        if (RendererFactory make = offscreenRendererFactory()) {
            onDemand_ = std::make_shared<OnDemandRenderer>(device.screenSize(), make);
            world_.setRenderer(onDemand_);
        }
    }

    /// Runs the frames; returns false with `error` set when an action cannot be carried out.
    bool frames(std::string& error) {
        const int64_t last = options_.frames();
        for (int64_t frame = 1; frame <= last; ++frame) {
            if (trace_) trace_->setFrame(frame);
            runSeconds_ = double(frame) / options_.fps;
            world_.input().clear();
            shots_.clear();
            bool quit = false;
            for (; next_ < script_.actions.size() && script_.actions[next_].frame == frame; ++next_)
                if (!act(script_.actions[next_], quit, error)) return false;
            if (quit) return true;
            if (bot_) bot_->beforeFrame(world_);
            std::shared_ptr<Renderer> renderer;
            if (!shots_.empty()) {
                Vec2 screen = device_.screenSize();
                renderer = offscreenRendererFactory()(int(screen.x), int(screen.y));
                if (!renderer) {
                    error = script_.errorAt(shots_.front()->line, "file",
                                            "the off-screen renderer could not be made");
                    return false;
                }
                world_.setRenderer(renderer);
            }
            // A simulation, not a game: it steps in lock with the network so that answers land in
            // the same frame every run.
            device_.waitForAnswers();
            if (recorder_) recorder_->beforeStep(options_.frameTime());
            world_.step(options_.frameTime());
            if (recorder_) recorder_->afterStep();
            ++stepped_;
            if (renderer) {
                world_.setRenderer(onDemand_);
                if (!saveShots(*renderer, error)) return false;
            }
            if (device_.quitRequested()) return true;
        }
        return true;
    }

    /// Plays `playback` to its end, or (verifying) to its first drift.
    void replay(replay::Playback& playback) {
        while (!(options_.verifyReplay && playback.drift())) {
            const int64_t frame = stepped_ + 1;
            if (trace_) trace_->setFrame(frame); // the frame's presses belong to it, as when recorded
            if (!playback.beforeStep(world_)) break;
            // The window's frames each last their own time; its clock counts them.
            runSeconds_ = playback.header().frontEnd == replay::FrontEnd::Window
                              ? world_.time().unscaledTime + playback.frameSeconds()
                              : double(world_.time().frameCount + 1) / options_.fps;
            world_.step(playback.frameSeconds());
            ++stepped_;
        }
        if (!(options_.verifyReplay && playback.drift())) playback.finish(world_);
    }

    int64_t stepped() const { return stepped_; }

private:
    bool act(const ScriptAction& a, bool& quit, std::string& error) {
        auto missing = [&](const char* what) {
            error = script_.errorAt(a.line, "object",
                                    "no active " + std::string(what) + " \"" + excerpt(a.object) +
                                        "\" in the scene \"" + world_.sceneName() + "\" at frame " +
                                        std::to_string(a.frame));
            return false;
        };
        // Nothing under a full-screen ad answers; the trace ends with why.
        auto covered = [&] {
            error = script_.errorAt(a.line, "object",
                                    "\"" + excerpt(a.object) + "\" is under the full-screen ad at frame " +
                                        std::to_string(a.frame) +
                                        ": the ad takes every press until it is closed (\"AdClose\")");
            if (trace_) trace_->logged(Log::Level::Error, error);
            return false;
        };
        switch (a.kind) {
        case ScriptAction::Kind::Drag:
        case ScriptAction::Kind::Touch: {
            if (a.phase == TouchPhase::Began) finger_ = device_.screenSize() * 0.5f;
            finger_ += a.delta;
            Touch t;
            t.phase = a.phase;
            t.position = finger_;
            t.deltaPosition = a.delta;
            world_.input().setTouch(t);
            return true;
        }
        case ScriptAction::Kind::Press: {
            Button* b = findButton(world_, a.object);
            if (!b) return missing("button");
            if (underFullScreenAd(b->object())) return covered();
            b->press(); // a button that is not interactable ignores the press, as it would a finger
            return true;
        }
        case ScriptAction::Kind::Text: {
            InputField* f = findWidget<InputField>(world_, a.object);
            if (!f) return missing("input field");
            if (underFullScreenAd(f->object())) return covered();
            if (!f->interactable) return true;
            f->submit(a.text);
            if (recorder_) recorder_->typed(*f, a.text);
            return true;
        }
        case ScriptAction::Kind::Slider: {
            Slider* s = findWidget<Slider>(world_, a.object);
            if (!s) return missing("slider");
            if (underFullScreenAd(s->object())) return covered();
            if (!s->interactable) return true;
            s->setValue(a.value);
            if (recorder_) recorder_->slid(*s, a.value);
            return true;
        }
        case ScriptAction::Kind::Quit:
            quit = true;
            return true;
        case ScriptAction::Kind::Screenshot:
            shots_.push_back(&a);
            return true;
        }
        return true;
    }

    bool saveShots(Renderer& renderer, std::string& error) {
        Vec2 screen = device_.screenSize();
        RgbImage image;
        if (!renderer.readPixels(0, 0, int(screen.x), int(screen.y), image)) {
            error = script_.errorAt(shots_.front()->line, "file", "the drawn frame could not be read back");
            return false;
        }
        for (const ScriptAction* shot : shots_) {
            if (!screenshotTargetUsable(shot->file)) {
                error = script_.errorAt(shot->line, "file",
                                        "\"" + excerpt(shot->file) + "\" exists and is not a regular file");
                return false;
            }
            if (!writePng(image, shot->file)) {
                error = script_.errorAt(shot->line, "file", "cannot write \"" + excerpt(shot->file) + "\"");
                return false;
            }
        }
        return true;
    }

    World& world_;
    const HeadlessOptions& options_;
    const Script& script_;
    Trace* trace_;
    HeadlessDevice& device_;
    double& runSeconds_;
    replay::Recorder* recorder_;
    std::unique_ptr<Autoplay> bot_;
    std::shared_ptr<OnDemandRenderer> onDemand_; ///< draws a frame only when its pixels are read
    size_t next_ = 0;
    int64_t stepped_ = 0;
    Vec2 finger_{0, 0};
    std::vector<const ScriptAction*> shots_;
};

HeadlessResult failed(std::string error) { return HeadlessResult{2, {}, std::move(error)}; }

/// Whether `path` can be written, tried with its temporary sibling (removed again).
bool writable(const std::string& path) {
    const std::string probe = path + ".tmp";
    bool ok = bool(std::ofstream(probe, std::ios::binary | std::ios::trunc));
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return ok;
}

/// Errors are one line each: names taken from a script may hold line breaks or other controls.
void printError(std::string_view error) {
    std::string line;
    for (char c : error) {
        if (c == '\n')
            line += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20)
            line += '?';
        else
            line += c;
    }
    std::fprintf(stderr, "zelvora: %s\n", line.c_str());
}

} // namespace

HeadlessResult runHeadless(const HeadlessOptions& asked, const SceneSet& scenes) {
    const auto wallStart = std::chrono::steady_clock::now();
    std::string error;

    // A replay takes how its run began from the recording.
    HeadlessOptions options = asked;
    std::optional<replay::Playback> playback;
    replay::ReplayFolder replayFolder;
    if (!options.replayPath.empty()) {
        replay::RecordingReader recording;
        if (!recording.load(options.replayPath, error)) return failed(error);
        playback.emplace(std::move(recording));
        const replay::RecordingHeader& h = playback->header();
        options.seed = h.seed;
        options.fps = h.fps;
        options.scene = h.scene;
        options.offline = h.offline;
        replayFolder.make();
        options.dataDir = replayFolder.path;
    }
    if (!options.recordPath.empty() && !writable(options.recordPath))
        return failed("--record: cannot write \"" + options.recordPath + "\"");
    if (!options.recordRunPath.empty() && !writable(options.recordRunPath))
        return failed("--record-run: cannot write \"" + options.recordRunPath + "\"");

    // --- everything that can be checked before the store is opened ---
    Script script;
    script.path = options.scriptPath;
    if (!options.scriptPath.empty() && !loadScript(options.scriptPath, options.frameTime(), script, error))
        return failed(error);
    if (const ScriptAction* shot = script.firstScreenshot(); shot && !offscreenRendererFactory())
        return failed(script.errorAt(shot->line, "do",
                                     "screenshots need the off-screen renderer, and this build has none "
                                     "(it was built without the window front end)"));

    // Held until the run is over and its store closed: one game per data folder.
    DataFolder folder;
    if (!folder.open(options.dataDir, error)) return failed(error);
    scenes::GameSettings settings;
    if (!folder.loadSettings(settings, error)) return failed(error);
    if (const std::string note = folder.settingsNote(); !note.empty()) printError(note);

    double runSeconds = 0;
    auto device = std::make_shared<replay::GameDevice>(folder.path(), folder.cacheDir());

    HeadlessResult result;
    std::optional<Trace> trace;
    BackendConnection backend; // outlives the world, whose backend client talks to it
    {
        GameAssembly parts;
        parts.settings = settings;
        parts.device = device;
        parts.scenes = scenes;
        parts.scene = options.scene;
        parts.seed = options.seed;
        parts.clockStart = kRunClockStart;
        parts.runSeconds = &runSeconds;
        parts.reachable = !options.offline;
        parts.playback = playback ? &*playback : nullptr;
        parts.issuedSeed = options.runSeed;
        parts.recordedAs = RecordedAs{options.fps, replay::FrontEnd::Headless};
        parts.keepSession = !options.recordPath.empty();
        parts.settingsName = folder.settingsPath();
        parts.strictSettings = true;
        parts.worldMade = [&](World& world, std::string& traceError) {
            if (!options.tracePath.empty()) {
                trace.emplace(options.fps);
                if (!trace->open(options.tracePath, traceError)) return false;
                trace->attach(world);
            }
            // Error-log lines reach the person too, not only the trace.
            world.log().observer = [traced = world.log().observer](Log::Level level, std::string_view text) {
                if (level == Log::Level::Error) printError(text);
                if (traced) traced(level, text);
            };
            return true;
        };
        parts.connect = [&](World& world, HeadlessDevice& connected) {
            // The game's own service draws its run keys from the run's seed (never 0: 0 is random).
            if (!options.offline &&
                !backend.open(options.backendUrl, settings, folder.path(), error, options.seed | (uint64_t(1) << 63)))
                world.log().error(error + "; playing offline");
            backend.attach(connected); // not opened: no address, every request fails
        };
        parts.storeOpened = [&trace](World& world) {
            if (trace) trace->watch(world.prefs());
        };
        AssembledGame game = assembleGame(folder, std::move(parts));
        if (!game.world) return failed(game.error);
        World& world = *game.world;

        // --- the run ---
        replay::Recorder* recorder = game.recorder.get();
        Run run(world, options, script, trace ? &*trace : nullptr, *device, runSeconds, recorder);
        bool ok = true;
        if (playback)
            run.replay(*playback);
        else
            ok = run.frames(error);
        if (ok && !options.recordPath.empty() && !recorder->save(options.recordPath, error)) ok = false;
        if (game.runs) {
            const std::vector<uint8_t> lastRun = game.runs->lastRun();
            recorder->endRun(); // the run in progress is kept as any other
            if (ok && !options.recordRunPath.empty() &&
                !replay::writeWholeFile(options.recordRunPath, lastRun, error)) {
                error = "--record-run: " + error;
                ok = false;
            }
            if (ok && !options.recordRunPath.empty() && lastRun.empty()) {
                error = "--record-run: the run opened no level, so it has no level run to write";
                ok = false;
            }
            game.runs->recordWith(nullptr);
        }
        game.recorder.reset(); // hands the world's observer back before the trace lets go of it
        world.prefs().flush();
        const bool saved = world.prefs().allSaved();
        double wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        if (!ok) {
            result = failed(error);
        } else {
            result.summary = summaryLine(world, run.stepped(), wallSeconds, saved);
            if (!saved) {
                result.status = kExitNotSaved;
                result.error = "progress could not be saved to " + world.prefs().path();
            }
            // The graver of the two wins the status; the line tells both.
            if (world.prefs().newestLost()) {
                result.status = kExitNewestLost;
                result.error = "the newest progress in " + world.prefs().path() +
                               " could not be loaded (its damaged copy is kept beside it)" +
                               (result.error.empty() ? "" : "; " + result.error);
            }
        }
        if (ok && playback && playback->drift()) {
            if (options.verifyReplay) result.status = 1;
            result.error = options.replayPath + ": " + playback->drift()->message;
        }
        // Leaving the world unloads its scene; that is not part of the run's trace.
        if (trace) trace->detach(world);
        world.log().observer = nullptr;
    }
    device->backendClient.reset(); // before its service stops
    if (trace && !trace->close(error) && result.status == 0) return failed(error);
    return result;
}

int runHeadless(int argc, char** argv) {
    HeadlessOptions options;
    std::string error;
    if (!parseHeadlessOptions(argc, argv, options, error)) {
        printError(error);
        return 2;
    }
    if (options.help) {
        std::fputs(headlessUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", versionLine());
        return 0;
    }
    HeadlessResult result = runHeadless(options, SceneSet{scenes::registerAllWith, scenes::firstScene});
    if (!result.summary.empty()) {
        std::printf("%s\n", result.summary.c_str());
        std::fflush(stdout);
    }
    if (!result.error.empty()) printError(result.error);
    return result.status;
}

} // namespace zv::app
