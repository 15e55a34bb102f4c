// The game in a desktop window: a portrait 9:16 screen, letterboxed in a resizable window, drawn at
// the display's refresh rate. The mouse is the finger; keys and a gamepad steer and work the panels.
#include "app/front_ends.h"
#include "app/headless/assembly.h"
#include "app/headless/backend_connection.h"
#include "app/headless/data_folder.h"
#include "app/headless/json.h"
#include "app/headless/options.h"
#include "recording/byte_io.h"
#include "app/replay/playback.h"
#include "app/replay/recorder.h"
#include "app/replay/replay_folder.h"
#include "app/replay/run_archive.h"
#include "app/replay/run_hosts.h"
#include "app/window/art_icon.h"
#include "app/window/link_opener.h"
#include "app/window/mixer_audio.h"
#include "app/window/replay_controls.h"
#include "app/window/sdl_renderer.h"
#include "app/window/window_input.h"
#include "app/window/window_placement.h"
#include "platform/world.h"
#include "scenes/game_settings.h"
#include "scenes/scenes.h"
#include "services/device.h"
#include "services/prefs.h"

#include <CLI/CLI.hpp>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace zv::app {

bool haveWindow() { return true; }

namespace {

/// A stall (a slow disk, a dragged window) never moves the game on by more than this.
constexpr double kMaxFrameSeconds = replay::kLongestFrameSeconds;

struct WindowOptions {
    std::string scene, dataDir, backend, error;
    std::string recordPath; ///< also write the run's recording here
    std::string replayPath; ///< play this recording instead of the player
    uint64_t seed = 1;
    bool help = false;
    bool version = false;
};

WindowOptions parseOptions(int argc, char** argv) {
    WindowOptions o;
    CLI::App app;
    app.set_help_flag();
    app.allow_extras(); // reported below in our own words
    app.add_flag("-h,--help", o.help)->disable_flag_override();
    app.add_flag("--version", o.version)->disable_flag_override();
    app.add_option("--scene", o.scene)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--data-dir", o.dataDir)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--backend", o.backend)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--record", o.recordPath)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--replay", o.replayPath)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--seed")
        ->type_size(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::Validator(
            [&o](std::string& v) {
                char* end = nullptr;
                o.seed = std::strtoull(v.c_str(), &end, 10);
                return v.empty() || (end && *end) ? std::string("--seed needs a whole number")
                                                  : std::string();
            },
            ""));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ValidationError&) {
        o.error = "--seed needs a whole number"; // the only option with a check
    } catch (const CLI::ParseError& e) {
        o.error = describeOptionError(e);
    }
    if (o.error.empty() && !app.remaining().empty())
        o.error = "unknown option " + excerpt(app.remaining().front());
    return o;
}

void printHelp() {
    std::printf("usage: zelvora [--scene NAME] [--data-dir DIR] [--seed N] [--backend URL] [--record FILE]\n"
                "       zelvora --replay FILE    (Space pauses, F fast-forwards, Escape ends it)\n"
                "       zelvora --headless ...   (no window; see zelvora --headless --help)\n\n"
                "Play with the mouse as your finger: press and drag to fly. Arrow keys or WASD steer too,\n"
                "Tab and the arrows move between buttons, Enter presses, Escape pauses or goes back,\n"
                "F11 switches full screen. A gamepad steers with the left stick and presses with A.\n"
                "Settings > MORE SETTINGS remaps the steering and pause keys and pad buttons.\n\n"
                "Online accounts and the leaderboard use the service at --backend URL (or backendUrl in\n"
                "settings.ini); with neither, the game runs its own on a loopback port.\n"
                "Every level run is recorded into the data folder's replays/ (the last ten and the\n"
                "best-scoring one are kept); --record FILE writes the whole session to FILE.\n\n"
                "Files: the data folder (store, device identifier, replays) is $XDG_DATA_HOME/zelvora\n"
                "(~/.local/share/zelvora); settings.ini is read from $XDG_CONFIG_HOME/zelvora\n"
                "(~/.config/zelvora) unless the data folder has one; the cache is $XDG_CACHE_HOME/zelvora\n"
                "(~/.cache/zelvora). --data-dir DIR or $ZELVORA_DATA_DIR keeps all of it in DIR.\n"
                "--version prints the version; man zelvora has the rest.\n");
}

/// Links open in the desktop's browser; the rest is as on the headless device.
class WindowDevice final : public replay::GameDevice {
public:
    using replay::GameDevice::GameDevice;
    void openUrl(const std::string& url) override {
        HeadlessDevice::openUrl(url);
        if (!openInBrowser(url)) std::fprintf(stderr, "zelvora: could not open %s\n", url.c_str());
    }
};

// The taskbar's and title bar's picture: the desktop icon's.
void setWindowIcon(SDL_Window* window) {
    ArtImage icon = iconImage(64);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        std::fprintf(stderr, "zelvora: no window icon (%s)\n", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

int noDisplay(const char* what) {
    std::fprintf(stderr, "zelvora: cannot open a window (%s: %s); run zelvora --headless (see --help)\n",
                 what, SDL_GetError());
    SDL_Quit();
    return 2;
}

// Whether the environment names a display at all (checked before SDL probes for one, which is
// noisy). On Linux that is $DISPLAY or $WAYLAND_DISPLAY, or a driver asked for by name.
bool displayNamed() {
#ifdef __linux__
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* s = std::getenv(v); s && *s) return true;
    return false;
#else
    return true;
#endif
}

// SDL falls back to drivers that show nothing; those count only when asked for by name.
bool realDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked && std::strcmp(asked, driver) == 0;
}

// A portrait window about four fifths of the display's height.
SDL_Point windowSize() {
    SDL_Rect usable{0, 0, 1280, 800};
    SDL_GetDisplayUsableBounds(0, &usable);
    int h = std::max(480, usable.h * 4 / 5);
    return SDL_Point{h * 9 / 16, h};
}

/// Tells the player, once each, that the newest progress could not be loaded and that progress
/// cannot be saved (the error log says why on the console).
class SaveNotice {
public:
    void check(const Preferences& store, SDL_Window* window) {
        if (!lossShown_ && store.newestLost()) {
            lossShown_ = true;
            SDL_ShowSimpleMessageBox(
                SDL_MESSAGEBOX_WARNING, "Zelvora",
                "Your newest progress could not be loaded: its saved copy was damaged. The game goes "
                "on from an older copy, or from the start. The damaged copy is kept in the data "
                "folder as prefs.dat.damaged-N.",
                window);
        }
        if (shown_ || !(store.readOnly() || store.writeFailed())) return;
        shown_ = true;
        SDL_SetWindowTitle(window, "Zelvora (progress is not being saved)");
        SDL_ShowSimpleMessageBox(
            SDL_MESSAGEBOX_WARNING, "Zelvora",
            "Your progress cannot be saved: the game's data folder cannot be written or "
            "read. You can keep playing, but coins and unlocks from now on will be lost.",
            window);
    }

private:
    bool shown_ = false;
    bool lossShown_ = false;
};

void openPads() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) SDL_GameControllerOpen(i);
}

/// F11 and pads plugged in while running; returns whether the event was one of them.
bool windowEvent(const SDL_Event& e, WindowPlacement& placement) {
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11) {
        placement.toggleFullscreen();
        return true;
    }
    if (e.type == SDL_CONTROLLERDEVICEADDED) {
        SDL_GameControllerOpen(e.cdevice.which);
        return true;
    }
    return false;
}

/// Real seconds since the last call, at most kMaxFrameSeconds.
double frameTime(Uint64& last) {
    Uint64 now = SDL_GetPerformanceCounter();
    double dt = std::min(double(now - last) / double(SDL_GetPerformanceFrequency()), kMaxFrameSeconds);
    last = now;
    return dt;
}

/// The game played by the player until the window closes, the game quits, or it asks for a run
/// to be played back (the run just ended, or a board's), recorded. Returns false when the window
/// was closed.
bool playLoop(World& world, SDL_Window* window, WindowPlacement& placement, SDL_Renderer* sdl,
              SdlRenderer& renderer, WindowDevice& device, replay::Recorder& recorder,
              const replay::PlayedRuns& runs, double& runSeconds) {
    WindowInput input;
    input.widgets().recorder = &recorder;
    SaveNotice notice;
    Uint64 last = SDL_GetPerformanceCounter();
    bool running = true;
    while (running && !device.quitRequested() && !runs.replayAsked && !runs.watchAsked) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        input.beginFrame(world, ScreenLayout::fit(ww, wh), Vec2{float(ww), float(wh)});
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT)
                running = false;
            else if (!windowEvent(e, placement))
                input.handle(e, world);
        }
        const double dt = frameTime(last);
        world.input().setTouches(input.endFrame(dt));
        renderer.setFocus(input.widgets().focus());
        runSeconds = world.time().unscaledTime + dt;
        recorder.beforeStep(dt);
        world.step(dt);
        recorder.afterStep();
        SDL_RenderPresent(sdl);
        notice.check(world.prefs(), window);
    }
    return running;
}

/// A recording played until Escape (the last picture stays once it is over), its banner led by
/// `caption` when given (a watched run's player and score). Returns false when the window was
/// closed.
bool replayLoop(World& world, SDL_Window* window, WindowPlacement& placement, SDL_Renderer* sdl,
                SdlRenderer& renderer, replay::Playback& playback, double& runSeconds, const std::string& caption) {
    ReplayControls controls(playback);
    ReplayView view(controls, renderer, caption);
    Uint64 last = SDL_GetPerformanceCounter();
    std::string shownTitle;
    bool open = true;
    while (open && !controls.ended()) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) open = false;
            if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
                int ww = 0, wh = 0; // mouse events count window pixels, as the player's input does
                SDL_GetWindowSize(window, &ww, &wh);
                controls.tap(ScreenLayout::fit(ww, wh).pixelToCanvas({float(e.button.x), float(e.button.y)}));
            } else if (!windowEvent(e, placement))
                controls.handle(e);
        }
        // The state shows on the game screen too, not only in a title bar that may not be there.
        const bool drawn = view.pass(world, frameTime(last), runSeconds);
        const char* title = controls.over()     ? "Zelvora - replay over (Escape ends it)"
                            : controls.paused() ? "Zelvora - replay paused (Space resumes)"
                            : controls.fast()   ? "Zelvora - replay, fast-forward (F: normal speed)"
                                                : "Zelvora - replay (Space: pause, F: fast-forward)";
        if (shownTitle != title) {
            shownTitle = title;
            SDL_SetWindowTitle(window, title);
        }
        if (drawn)
            SDL_RenderPresent(sdl);
        else
            SDL_Delay(5); // nothing new to show: the last picture stays
    }
    SDL_SetWindowTitle(window, "Zelvora");
    renderer.setBanner("");
    renderer.setBottomButtons("", "", "");
    if (playback.drift()) std::fprintf(stderr, "zelvora: replay: %s\n", playback.drift()->message.c_str());
    return open;
}

/// What the window runs: the player's game (its runs kept), or a recording played back.
struct Session {
    std::string scene; ///< "" for the first scene
    uint64_t seed = 1;
    std::string recordPath;                   ///< the player's session is also recorded here
    std::optional<replay::Playback> playback; ///< set: a replay
    bool thenMenu = false;                    ///< a replay the game asked for: then back to the menu
    std::string caption;                      ///< a watched run's banner: whose and what score
    std::string reopenBoard;                  ///< the menu after a watched run opens this board
};

/// How a session ended.
struct SessionEnd {
    int status = 0;       ///< 2: the session could not start
    bool closed = false;  ///< the window was closed or the game quit
    std::optional<Session> next; ///< what the game asked to play next (a run just ended, a board's)
};

/// A session that plays `recording` back and then goes to the menu; none (said on standard
/// error) when the recording cannot be played.
std::optional<Session> playbackOf(const std::vector<uint8_t>& recording, std::string caption) {
    replay::RecordingReader reader;
    std::string error;
    if (!reader.open(recording, "the run", error)) {
        std::fprintf(stderr, "zelvora: %s\n", error.c_str());
        return std::nullopt;
    }
    Session next;
    next.scene = reader.header().scene;
    next.seed = reader.header().seed;
    next.playback.emplace(std::move(reader));
    next.thenMenu = true;
    next.caption = std::move(caption);
    return next;
}

SessionEnd runSession(Session& session, DataFolder& playerFolder, SDL_Window* window,
                      WindowPlacement& placement, SDL_Renderer* sdl,
                      const std::shared_ptr<SdlRenderer>& renderer, const std::shared_ptr<AudioOutput>& audio,
                      const std::string& backendUrl) {
    std::optional<replay::Playback>& playback = session.playback;
    // A replay never touches the player's files: it runs in a folder of its own.
    replay::ReplayFolder replayFolder;
    std::optional<DataFolder> ownFolder;
    if (playback) {
        replayFolder.make();
        std::string ignored;
        ownFolder.emplace().open(replayFolder.path, ignored);
    }
    DataFolder& folder = ownFolder ? *ownFolder : playerFolder;
    scenes::GameSettings settings;
    if (std::string error; !folder.loadSettings(settings, error))
        std::fprintf(stderr, "zelvora: %s (using the defaults)\n", error.c_str());
    // A replay asks no service anything: the recording holds the answers the run received.
    BackendConnection backend;
    if (std::string error; !playback && !backend.open(backendUrl, settings, folder.path(), error))
        std::fprintf(stderr, "zelvora: %s (playing offline)\n", error.c_str());
    auto device = std::make_shared<WindowDevice>(folder.path(), folder.cacheDir());
    double runSeconds = 0;

    GameAssembly parts;
    parts.settings = settings;
    parts.device = device;
    parts.scenes = SceneSet{scenes::registerAllWith, scenes::firstScene};
    parts.scene = session.scene;
    parts.seed = session.seed;
    parts.clockStart = replay::localClockNow();
    parts.runSeconds = &runSeconds;
    parts.renderer = renderer;
    parts.audio = audio;
    parts.playback = playback ? &*playback : nullptr;
    parts.recordedAs = RecordedAs{kRecordedFps, replay::FrontEnd::Window};
    parts.keepSession = !session.recordPath.empty();
    // A replay is a new run of the application; the player's game after one goes on in this one.
    parts.freshStart = playback.has_value();
    parts.echoLog = true;
    parts.settingsName = folder.settingsPath();
    parts.connect = [&backend](World&, HeadlessDevice& connected) { backend.attach(connected); };
    parts.storeOpened = [&](World& world) {
        // The player's own window size and full-screen state, once, from the player's own store.
        if (!playback && !placement.restored) {
            placement.restored = true;
            placement.restore(world.prefs());
        }
        SDL_ShowWindow(window);
    };

    SessionEnd end;
    AssembledGame game = assembleGame(folder, std::move(parts));
    if (!game.world) {
        std::fprintf(stderr, "zelvora: %s\n", game.error.c_str());
        end.status = 2;
        return end;
    }
    World& world = *game.world;
    if (playback) {
        end.closed = !replayLoop(world, window, placement, sdl, *renderer, *playback, runSeconds, session.caption);
    } else {
        replay::Recorder& recorder = *game.recorder;
        replay::PlayedRuns& runs = *game.runs;
        runs.reopen = session.reopenBoard;
        const bool open = playLoop(world, window, placement, sdl, *renderer, *device, recorder, runs, runSeconds);
        placement.remember(world.prefs());
        if (!session.recordPath.empty())
            if (std::string error; !recorder.save(session.recordPath, error))
                std::fprintf(stderr, "zelvora: --record: %s\n", error.c_str());
        const std::vector<uint8_t> lastRun = runs.lastRun();
        recorder.endRun(); // into the data folder's archive with the others
        end.closed = !open || device->quitRequested();
        if (!end.closed && runs.watchAsked) {
            end.next = playbackOf(runs.watchAsked->recording, "WATCHING " + runs.watchAsked->caption);
            if (end.next) end.next->reopenBoard = runs.watchAsked->board;
        } else if (!end.closed && runs.replayAsked) {
            end.next = playbackOf(lastRun, "");
        }
        end.closed = end.closed || !end.next;
    }
    world.prefs().flush();
    return end;
}

} // namespace

int runWindow(int argc, char** argv) {
    WindowOptions options = parseOptions(argc, argv);
    if (options.help) {
        printHelp();
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", versionLine());
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "zelvora: %s (see --help)\n", options.error.c_str());
        return 2;
    }
    std::optional<replay::Playback> playback;
    if (!options.replayPath.empty()) {
        replay::RecordingReader recording;
        std::string error;
        if (!recording.load(options.replayPath, error)) {
            std::fprintf(stderr, "zelvora: %s\n", error.c_str());
            return 2;
        }
        playback.emplace(std::move(recording));
        const replay::RecordingHeader& h = playback->header();
        options.seed = h.seed;
        options.scene = h.scene;
    }
    // Held until the window closes: one game per data folder, taken before anything else is
    // opened. Another game's lock ends this one; other trouble with the folder only means nothing
    // is kept.
    DataFolder folder;
    if (std::string error; !folder.open(options.dataDir, error) && error.starts_with("another Zelvora")) {
        std::fprintf(stderr, "zelvora: %s\n", error.c_str());
        return 2;
    }
    if (const std::string note = folder.settingsNote(); !note.empty())
        std::fprintf(stderr, "zelvora: %s\n", note.c_str());
    if (!displayNamed()) {
        std::fprintf(stderr,
                     "zelvora: no display to open a window on; run zelvora --headless (see --help)\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0 || !realDisplay())
        return noDisplay("no display");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Point size = windowSize();
    SDL_Window* window =
        SDL_CreateWindow("Zelvora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window) return noDisplay("window");
    SDL_SetWindowMinimumSize(window, 180, 320);
    setWindowIcon(window);
    SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!sdl) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl) {
        SDL_DestroyWindow(window);
        return noDisplay("renderer");
    }

    auto renderer = std::make_shared<SdlRenderer>(sdl);
    std::shared_ptr<AudioOutput> audio = MixerAudio::open();
    if (!audio) {
        std::fprintf(stderr, "zelvora: no sound (%s)\n", SDL_GetError());
        audio = std::make_shared<SilentAudio>();
    }
    openPads();

    WindowPlacement placement(window);
    Session session;
    session.scene = options.scene;
    session.seed = options.seed;
    session.recordPath = options.recordPath;
    session.playback = std::move(playback);
    int status = 0;
    for (;;) {
        SessionEnd end =
            runSession(session, folder, window, placement, sdl, renderer, audio, options.backend);
        status = end.status;
        if (end.closed || status != 0) break;
        if (session.playback) {
            if (!session.thenMenu) break; // --replay: over when Escape ends it
            Session menu;
            menu.scene = "Main Menu";
            menu.seed = options.seed;
            menu.recordPath = options.recordPath;
            menu.reopenBoard = session.reopenBoard;
            session = std::move(menu);
            continue;
        }
        session = std::move(*end.next);
    }
    renderer.reset();
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}

} // namespace zv::app
