// The game in a desktop window: a portrait 9:16 screen, letterboxed in a resizable window, drawn at
// the display's refresh rate. The mouse is the finger; keys and a gamepad steer and work the panels.
#include "app/front_ends.h"
#include "app/headless/backend_connection.h"
#include "app/headless/data_folder.h"
#include "app/headless/json.h"
#include "app/headless/options.h"
#include "app/window/link_opener.h"
#include "app/window/mixer_audio.h"
#include "app/window/sdl_renderer.h"
#include "app/window/window_input.h"
#include "platform/ad_network.h"
#include "platform/world.h"
#include "scenes/game_settings.h"
#include "scenes/scenes.h"

#include <CLI/CLI.hpp>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zv::app {

bool haveWindow() { return true; }

namespace {

/// A stall (a slow disk, a dragged window) never moves the game on by more than this.
constexpr double kMaxFrameSeconds = 1.0 / 20;

struct WindowOptions {
    std::string scene, dataDir, backend, error;
    uint64_t seed = 1;
    bool help = false;
};

WindowOptions parseOptions(int argc, char** argv) {
    WindowOptions o;
    CLI::App app;
    app.set_help_flag();
    app.allow_extras(); // reported below in our own words
    app.add_flag("-h,--help", o.help)->disable_flag_override();
    app.add_option("--scene", o.scene)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--data-dir", o.dataDir)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--backend", o.backend)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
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
    std::printf("usage: zelvora [--scene NAME] [--data-dir DIR] [--seed N] [--backend URL]\n"
                "       zelvora --headless ...   (no window; see zelvora --headless --help)\n\n"
                "Play with the mouse as your finger: press and drag to fly. Arrow keys or WASD steer too,\n"
                "Tab and the arrows move between buttons, Enter presses, Escape pauses or goes back,\n"
                "F11 switches full screen. A gamepad steers with the left stick and presses with A.\n\n"
                "Online accounts and the leaderboard use the service at --backend URL (or backendUrl in\n"
                "settings.ini); with neither, the game runs its own on a loopback port.\n");
}

/// Links open in the desktop's browser; the rest is as on the headless device.
class WindowDevice final : public HeadlessDevice {
public:
    using HeadlessDevice::HeadlessDevice;
    void openUrl(const std::string& url) override {
        HeadlessDevice::openUrl(url);
        if (!openInBrowser(url)) std::fprintf(stderr, "zelvora: could not open %s\n", url.c_str());
    }
};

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

/// Tells the player, once, that progress cannot be saved (the error log says why on the console).
class SaveNotice {
public:
    void check(const Preferences& store, SDL_Window* window) {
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
};

void openPads() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) SDL_GameControllerOpen(i);
}

} // namespace

int runWindow(int argc, char** argv) {
    WindowOptions options = parseOptions(argc, argv);
    if (options.help) {
        printHelp();
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "zelvora: %s (see --help)\n", options.error.c_str());
        return 2;
    }
    // Held until the window closes: one game per data folder, taken before anything else is
    // opened. Another game's lock ends this one; other trouble with the folder only means nothing
    // is kept.
    DataFolder folder;
    if (std::string error; !folder.open(options.dataDir, error) && error.starts_with("another Zelvora")) {
        std::fprintf(stderr, "zelvora: %s\n", error.c_str());
        return 2;
    }
    if (!displayNamed()) {
        std::fprintf(stderr,
                     "zelvora: no display to open a window on; run zelvora --headless (see --help)\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0 || !realDisplay())
        return noDisplay("no display");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Point size = windowSize();
    SDL_Window* window = SDL_CreateWindow("Zelvora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                                          size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return noDisplay("window");
    SDL_SetWindowMinimumSize(window, 180, 320);
    SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!sdl) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl) {
        SDL_DestroyWindow(window);
        return noDisplay("renderer");
    }

    scenes::GameSettings settings;
    if (std::string error; !folder.loadSettings(settings, error))
        std::fprintf(stderr, "zelvora: %s (using the defaults)\n", error.c_str());
    BackendConnection backend;
    if (std::string error; !backend.open(options.backend, settings, folder.path(), error))
        std::fprintf(stderr, "zelvora: %s (playing offline)\n", error.c_str());
    WorldServices services;
    auto device = std::make_shared<WindowDevice>(folder.path());
    device->screen = deviceScreen; // the mouse moves the plane one to one (see front_ends.h)
    std::string adError;
    device->ads().options = AdNetworkOptions::fromSettings(settings.adFillRate, settings.adFailure, &adError);
    if (!adError.empty())
        std::fprintf(stderr, "zelvora: %s/settings.ini: %s (using the default)\n", folder.path().c_str(),
                     adError.c_str());
    services.device = device;
    auto renderer = std::make_shared<SdlRenderer>(sdl);
    services.renderer = renderer;
    if (auto mixer = MixerAudio::open())
        services.audio = mixer;
    else
        std::fprintf(stderr, "zelvora: no sound (%s)\n", SDL_GetError());
    services.seed = options.seed;

    int status = 0;
    {
        World world(std::move(services));
        backend.attach(*device);
        world.log().echo = true;
        folder.openStore(world);
        scenes::registerAllWith(world, settings);
        const std::string scene = options.scene.empty() ? scenes::firstScene : options.scene;
        if (!world.hasScene(scene)) {
            std::fprintf(stderr, "zelvora: --scene: no scene called \"%s\"\n", scene.c_str());
            status = 2;
        } else {
            openPads();
            world.loadSceneNow(scene);
            WindowInput input;
            SaveNotice notice;
            Uint64 last = SDL_GetPerformanceCounter();
            bool running = true;
            while (running && !device->quitRequested()) {
                int ww = 0, wh = 0;
                SDL_GetWindowSize(window, &ww, &wh);
                input.beginFrame(world, ScreenLayout::fit(ww, wh));
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                    if (e.type == SDL_QUIT) {
                        running = false;
                    } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11) {
                        bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    } else if (e.type == SDL_CONTROLLERDEVICEADDED) {
                        SDL_GameControllerOpen(e.cdevice.which);
                    } else {
                        input.handle(e, world);
                    }
                }
                Uint64 now = SDL_GetPerformanceCounter();
                double dt =
                    std::min(double(now - last) / double(SDL_GetPerformanceFrequency()), kMaxFrameSeconds);
                last = now;
                world.input().setTouches(input.endFrame(dt));
                renderer->setFocus(input.widgets().focus());
                world.step(dt);
                SDL_RenderPresent(sdl);
                notice.check(world.prefs(), window);
            }
        }
        world.prefs().flush();
    }
    renderer.reset();
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}

} // namespace zv::app
