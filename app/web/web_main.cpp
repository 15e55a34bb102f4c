// The game in a web page: the window's game, engine and renderer, one frame per animation frame
// of the browser. The canvas fills the page (letterboxed to 9:16 inside it, clear of a notched
// phone's insets) at the device's pixel ratio; a finger, or the mouse, is the player's finger,
// and a text field being typed in gets the page's own text box (page_text_entry.h). The data
// folder is the page's own file system, kept in the browser's IndexedDB: it is loaded before the
// first frame; the store writes it at most a few times a second (services/prefs.h), IndexedDB
// copies it two seconds after a write, and at once after a purchase or a grant and when the page
// hides or closes (page.js).
//
// A phone's ways: no Quit (a page cannot close its tab), key bindings only where there are keys,
// a buzz when a life is lost, the screen kept on while a level runs, a pause when the phone is
// turned sideways (the page asks to turn it upright). One tab plays at a time: a tab opened
// after this one takes the game over, and this one's session ends (`zelvora_stop`, page.js).
//
// Each level run is recorded as the window's are, from the level's load, and kept in the data
// folder: a run's SUBMIT sends it with the score and its key, and the service re-plays it before
// the score enters the top ten. The device's clock is the recording's (its start plus the frames'
// own times), so that a re-play sees the same dates. WATCH on a board's row (and the game-over
// panel's replay) plays a run in the page's replay view: the buttons along the bottom end it,
// pause it and fast-forward it, and the menu comes back after, with the board open.
//
// The page (index.html) reads the game's state with `Module.zelvoraState()`: the headless
// runner's summary line (scene, aircraft position, coins, ...), what the last frame took and
// whether the stored files have all reached IndexedDB; `Module.zelvoraWidget(name)` tells where a
// widget is, `zelvora_controls` and `zelvora_control_at` what a finger would press.
#include "app/front_ends.h"
#include "app/headless/assembly.h"
#include "app/headless/data_folder.h"
#include "app/headless/json.h"
#include "app/headless/summary.h"
#include "app/replay/playback.h"
#include "app/replay/recorder.h"
#include "app/replay/replay_folder.h"
#include "app/replay/run_hosts.h"
#include "recording/recording.h"
#include "recording/recording_reader.h"
#include "app/web/page_fetch.h"
#include "app/web/page_text_entry.h"
#include "app/window/mixer_audio.h"
#include "app/window/replay_controls.h"
#include "app/window/sdl_renderer.h"
#include "app/window/widget_tree.h"
#include "app/window/window_input.h"
#include "platform/widgets.h"
#include "player/player.h"
#include "platform/world.h"
#include "scenes/game_settings.h"
#include "scenes/scenes.h"
#include "services/backend_client.h"
#include "services/device.h"
#include "services/prefs.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

// Emscripten puts a folder of SDL 1 headers of its own on the include path; these are the web-deps
// prefix's SDL2.
static_assert(SDL_MAJOR_VERSION == 2, "SDL.h is not SDL2's");

// The page's JavaScript (page.js) the game calls.
EM_JS(void, pageOpen, (const char* url), { window.open(UTF8ToString(url), "_blank", "noopener"); });
EM_JS(void, pageDownload, (const char* file), { Module.zelvoraDownload(UTF8ToString(file), "Zelvora.png"); });
EM_JS(void, pageMount, (const char* dir, const char* storeFile), {
    Module.zelvoraMount(UTF8ToString(dir), UTF8ToString(storeFile));
});
EM_JS(bool, pageHasKeys, (), { return Module.zelvoraHasKeys(); });
EM_JS(bool, pageCanVibrate, (), { return Module.zelvoraCanVibrate(); });
EM_JS(void, pageVibrate, (int milliseconds), { Module.zelvoraVibrate(milliseconds); });
EM_JS(void, pageStoreWritten, (), { Module.zelvoraStoreWritten(); });
EM_JS(void, pageKeepNow, (), { Module.zelvoraKeepNow(); });
EM_JS(void, pageWakeLock, (bool want), { Module.zelvoraWakeLock(want); });
EM_JS(bool, pageSideways, (), { return Module.zelvoraSideways(); });

namespace zv::app {

bool haveWindow() { return false; }
int runWindow(int, char**) { return 2; }

namespace {

/// Where the page's file system keeps the player's files (IndexedDB behind it), and the store.
constexpr const char* kDataDir = "/zelvora";
constexpr const char* kStoreFile = "/zelvora/prefs.dat";
/// A jump of the coin balance this large in one write is a grant or a purchase, never play (the
/// level adds its coins one at a time).
constexpr int kGrantCoins = 100;
/// A stall (a tab in the background, a slow phone) never moves the game on by more than this.
constexpr double kMaxFrameSeconds = replay::kLongestFrameSeconds;

/// Links open in a new tab, GETs go through the browser, the score picture downloads. A page
/// cannot close its tab; keys are bound where the browser has them (not on a phone without a
/// keyboard), and it vibrates where the phone can.
class PageDevice final : public replay::GameDevice {
public:
    using replay::GameDevice::GameDevice;
    bool canQuit() const override { return false; }
    bool hasKeys() const override { return pageHasKeys(); }
    bool canVibrate() const override { return pageCanVibrate(); }
    void vibrate(int milliseconds) override { pageVibrate(milliseconds); }
    void openUrl(const std::string& url) override {
        HeadlessDevice::openUrl(url);
        if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
            std::fprintf(stderr, "zelvora: not a web address, not opened: %s\n", url.c_str());
            return;
        }
        pageOpen(url.c_str());
    }

protected:
    /// Through the browser's fetch; the device numbers, holds and records it as any GET.
    void sendGet(const std::string& url, std::function<void(HttpResponse)> answered) override {
        fetchGet(url, std::move(answered));
    }
};

/// The score picture downloads: the page's own file system is out of the player's reach.
std::string downloadPicture(const std::string& file) {
    pageDownload(file.c_str());
    return "your downloads as Zelvora.png";
}

/// A run the page plays back in its replay view, and where it came from.
struct Replay {
    replay::ReplayFolder folder; ///< a replay never touches the player's files
    DataFolder data;
    std::optional<replay::Playback> playback;
    std::unique_ptr<ReplayControls> controls;
    std::string caption;     ///< a watched run's player and score
    std::string reopenBoard; ///< the board the menu opens after it
};

/// Everything the page keeps between frames.
struct Page {
    SDL_Window* window = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::shared_ptr<SdlRenderer> renderer;
    std::shared_ptr<AudioOutput> audio;
    scenes::GameSettings settings;
    DataFolder folder; ///< the player's, held while the page lives
    // The session running: the player's game, or a replay.
    std::shared_ptr<PageDevice> device;
    std::unique_ptr<World> world;
    std::unique_ptr<replay::Recorder> recorder; ///< the player's game's: its runs, each from the level's load
    replay::PlayedRuns* runs = nullptr;         ///< the player's game's run host
    std::unique_ptr<Replay> replay;             ///< set while a run plays back
    WindowInput input;
    PageTextEntry entry;     ///< the page's text boxes over the field being edited
    bool hidden = false;     ///< the page is in the background
    bool wakeLock = false;   ///< the page was told to keep the screen on
    bool keepAtOnce = false; ///< a purchase or a grant was stored: it goes to IndexedDB at once
    int coins = 0;           ///< the coin balance as last written
    Uint64 last = 0;
    int64_t frames = 0;
    bool saveFailureShown = false;
    bool menuShown = false;
    double workSeconds = 0; ///< what the last frame took here: input, the step, the drawing calls
    std::string state; ///< the last answer of `zelvoraState`
    int64_t clockStart = 0; ///< the local clock when the page began
    double runSeconds = 0;  ///< the session's frame times so far
    std::string recording;  ///< the last answer of `zelvoraRecording`
};
Page* page = nullptr;

/// Real seconds since the last call, at most kMaxFrameSeconds.
double frameTime(Uint64& last) {
    Uint64 now = SDL_GetPerformanceCounter();
    double dt = std::min(double(now - last) / double(SDL_GetPerformanceFrequency()), kMaxFrameSeconds);
    last = now;
    return dt;
}

/// Keeps the screen on while `want`, telling the page when that changes.
void keepScreenOn(bool want) {
    if (want == page->wakeLock) return;
    page->wakeLock = want;
    pageWakeLock(want);
}

bool startPlay(const std::string& reopenBoard);
bool startReplay(const std::vector<uint8_t>& recording, std::string caption, std::string reopenBoard);

/// Ends the session running: its run in progress is kept with the others.
void endSession() {
    Page& p = *page;
    if (p.recorder) p.recorder->endRun();
    if (p.runs) p.runs->recordWith(nullptr);
    p.input.widgets().recorder = nullptr;
    p.recorder.reset();
    p.runs = nullptr;
    if (p.world) p.world->prefs().flush();
    p.world.reset();
    p.replay.reset();
    if (p.device) p.device->backendClient.reset();
    p.device.reset();
}

/// A frame of a run played back: taps on the buttons along the bottom (or Space, F, Escape) pause,
/// fast-forward and end it; then the menu comes back.
void replayFrame() {
    Page& p = *page;
    Replay& r = *p.replay;
    keepScreenOn(false);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(p.window, &ww, &wh);
    const ScreenLayout layout = ScreenLayout::fit(ww, wh);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_FINGERDOWN)
            r.controls->tap(layout.pixelToCanvas({e.tfinger.x * float(ww), e.tfinger.y * float(wh)}));
        else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.which != SDL_TOUCH_MOUSEID)
            r.controls->tap(layout.pixelToCanvas({float(e.button.x), float(e.button.y)}));
        else
            r.controls->handle(e);
    }
    const char* state = r.controls->over() ? "REPLAY OVER" : r.controls->paused() ? "REPLAY PAUSED" : "REPLAY";
    p.renderer->setBanner(r.caption.empty() ? std::string(state) : r.caption + " | " + state);
    const auto buttons = r.controls->buttons();
    p.renderer->setBottomButtons(buttons[0], buttons[1], buttons[2]);
    if (r.controls->advance(*p.world, frameTime(p.last), p.runSeconds) == 0) p.renderer->render(*p.world);
    ++p.frames;
    SDL_RenderPresent(p.sdl);
    if (!r.controls->ended()) return;
    if (r.playback->drift()) std::fprintf(stderr, "zelvora: replay: %s\n", r.playback->drift()->message.c_str());
    std::string reopen = r.reopenBoard;
    p.renderer->setBanner("");
    p.renderer->setBottomButtons("", "", "");
    endSession();
    startPlay(reopen);
}

void frame() {
    Page& p = *page;
    if (p.replay) return replayFrame();
    const Uint64 begun = SDL_GetPerformanceCounter();
    World& world = *p.world;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(p.window, &ww, &wh);
    p.input.beginFrame(world, ScreenLayout::fit(ww, wh), Vec2{float(ww), float(wh)});
    p.entry.beforeEvents(p.input.widgets());
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        const bool sidewaysNow = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                                 pageSideways();
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SHOWN) p.hidden = false;
        if ((e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_HIDDEN) || sidewaysNow) {
            // A hidden page (another tab, the phone locked) pauses as a window losing focus, and
            // so does a phone turned sideways, under the page's notice to turn it back.
            p.hidden = p.hidden || e.window.event == SDL_WINDOWEVENT_HIDDEN;
            SDL_Event lost = e;
            lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
            p.input.handle(lost, world);
        } else {
            p.input.handle(e, world);
        }
    }
    p.entry.afterEvents(p.input.widgets());
    const double dt = frameTime(p.last);
    world.input().setTouches(p.input.endFrame(dt));
    p.renderer->setFocus(p.input.widgets().focus());
    p.runSeconds = world.time().unscaledTime + dt;
    p.recorder->beforeStep(dt);
    world.step(dt);
    p.recorder->afterStep();
    ++p.frames;
    SDL_RenderPresent(p.sdl);
    // The screen stays on while a level runs: not paused, not over, not hidden.
    keepScreenOn(!p.hidden && world.sceneName() == "Level" && world.timeScale() > 0 && !Player::runIsOver());
    if (p.keepAtOnce) {
        p.keepAtOnce = false;
        pageKeepNow(); // writes what waits for the store's pace, then copies it to IndexedDB
    }
    p.workSeconds = double(SDL_GetPerformanceCounter() - begun) / double(SDL_GetPerformanceFrequency());
    // When the page showed its first picture and its first menu, for the load-time figures.
    if (p.frames == 1) EM_ASM({ Module.zelvoraFirstFrameMs = performance.now(); });
    if (!p.menuShown && world.sceneName() == "Main Menu") {
        p.menuShown = true;
        EM_ASM({ Module.zelvoraFirstMenuFrameMs = performance.now(); });
    }
    const Preferences& store = world.prefs();
    if (!p.saveFailureShown && (store.readOnly() || store.writeFailed())) {
        p.saveFailureShown = true;
        EM_ASM({ Module.zelvoraNotice("Your progress cannot be saved in this browser: coins and unlocks from now on will be lost."); });
    }
    // A run to play back: a board's (WATCH), or the one just ended.
    if (p.runs->watchAsked) {
        replay::PlayedRuns::Watch watch = std::move(*p.runs->watchAsked);
        endSession();
        if (!startReplay(watch.recording, "WATCHING " + watch.caption, watch.board)) startPlay(watch.board);
    } else if (p.runs->replayAsked) {
        std::vector<uint8_t> run = p.runs->lastRun();
        endSession();
        if (!startReplay(run, "", "")) startPlay("");
    }
}

/// Called after every store write that reached the page's file system: IndexedDB takes a copy
/// soon (page.js).
void storeSynced() { pageStoreWritten(); }

/// Whether a store write is a purchase or a grant, which IndexedDB takes at once: anything but the
/// level's running score and coin total, or a jump of the coin balance no play makes.
void noteStoreChange(const std::string& key, const std::string& value) {
    if (key == "Score") return;
    if (key == "Coins") {
        const int coins = std::atoi(value.c_str());
        const int jump = std::abs(coins - page->coins);
        page->coins = coins;
        if (jump < kGrantCoins) return;
    }
    page->keepAtOnce = true;
}

int startGame() {
    page = new Page;
    Page& p = *page;
    if (std::string error; !p.folder.open(kDataDir, error))
        std::fprintf(stderr, "zelvora: %s (progress is not kept)\n", error.c_str());
    setStoreSyncedHook(&storeSynced);

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "zelvora: SDL could not start: %s\n", SDL_GetError());
        return 2;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    double cssW = 360, cssH = 640;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    p.window = SDL_CreateWindow("Zelvora", 0, 0, std::max(1, int(cssW)), std::max(1, int(cssH)),
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (p.window) p.sdl = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!p.sdl) {
        std::fprintf(stderr, "zelvora: no canvas to draw on: %s\n", SDL_GetError());
        return 2;
    }
    p.renderer = std::make_shared<SdlRenderer>(p.sdl);
    std::shared_ptr<AudioOutput> audio = MixerAudio::open(); // the browser lets it sound after a touch
    if (!audio) {
        std::fprintf(stderr, "zelvora: no sound (%s)\n", SDL_GetError());
        audio = std::make_shared<SilentAudio>();
    }

    p.audio = audio;
    if (std::string error; !p.folder.loadSettings(p.settings, error))
        std::fprintf(stderr, "zelvora: %s (using the defaults)\n", error.c_str());
    if (!startPlay("")) return 2;
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}

/// The parts of a session the play and the replay share.
GameAssembly pageParts(const std::shared_ptr<PageDevice>& device) {
    Page& p = *page;
    GameAssembly parts;
    parts.settings = p.settings;
    parts.device = device;
    parts.scenes = SceneSet{scenes::registerAllWith, scenes::firstScene};
    parts.clockStart = p.clockStart;
    parts.runSeconds = &p.runSeconds;
    parts.renderer = p.renderer;
    parts.audio = p.audio;
    parts.recordedAs = RecordedAs{kRecordedFps, replay::FrontEnd::Window};
    parts.echoLog = true;
    return parts;
}

/// The player's game, from the menu (its first start: the splash); after a watched run the menu
/// opens the board `reopenBoard`.
bool startPlay(const std::string& reopenBoard) {
    Page& p = *page;
    p.device = std::make_shared<PageDevice>(p.folder.path());
    p.clockStart = replay::localClockNow();
    GameAssembly parts = pageParts(p.device);
    const bool first = p.frames == 0;
    parts.scene = first ? "" : "Main Menu";
    parts.freshStart = first;
    parts.seed = uint64_t(std::time(nullptr));
    parts.connect = [](World&, HeadlessDevice& device) {
        // The service is the page's own origin (zelvora-server --web), unless settings.ini names one.
        const std::string backend = page->settings.backendUrl.empty() ? pageOrigin() : page->settings.backendUrl;
        auto client = std::make_shared<BackendClient>(backend, device.postToMainThread);
        client->setAsyncTransport(fetchBackendTransport(backend));
        device.backendClient = client;
    };
    AssembledGame game = assembleGame(p.folder, std::move(parts));
    if (!game.world) {
        std::fprintf(stderr, "zelvora: %s\n", game.error.c_str());
        return false;
    }
    p.world = std::move(game.world);
    p.recorder = std::move(game.recorder);
    p.coins = p.world->prefs().getInt("Coins");
    p.world->prefs().onChange = &noteStoreChange;
    p.runs = game.runs;
    p.runs->reopen = reopenBoard;
    p.runs->savePicture = &downloadPicture;
    p.input.widgets().recorder = p.recorder.get();
    p.last = SDL_GetPerformanceCounter();
    return true;
}

/// `recording` played back in the page's replay view, captioned `caption`; false (said on the
/// console) when it cannot be played.
bool startReplay(const std::vector<uint8_t>& recording, std::string caption, std::string reopenBoard) {
    Page& p = *page;
    auto r = std::make_unique<Replay>();
    replay::RecordingReader reader;
    std::string error;
    if (!reader.open(recording, "the run", error)) {
        std::fprintf(stderr, "zelvora: %s\n", error.c_str());
        return false;
    }
    r->playback.emplace(std::move(reader));
    r->folder.make();
    if (!r->data.open(r->folder.path, error)) {
        std::fprintf(stderr, "zelvora: %s\n", error.c_str());
        return false;
    }
    r->caption = std::move(caption);
    r->reopenBoard = std::move(reopenBoard);
    p.device = std::make_shared<PageDevice>(r->data.path());
    GameAssembly parts = pageParts(p.device);
    parts.scene = r->playback->header().scene;
    parts.seed = r->playback->header().seed;
    parts.playback = &*r->playback;
    parts.keepRuns = false;
    AssembledGame game = assembleGame(r->data, std::move(parts));
    if (!game.world) {
        std::fprintf(stderr, "zelvora: %s\n", game.error.c_str());
        return false;
    }
    p.world = std::move(game.world);
    r->controls = std::make_unique<ReplayControls>(*r->playback);
    p.replay = std::move(r);
    p.last = SDL_GetPerformanceCounter();
    return true;
}

} // namespace
} // namespace zv::app

extern "C" {

/// Called by the page once its file system holds what IndexedDB kept.
EMSCRIPTEN_KEEPALIVE int zelvora_start() { return zv::app::startGame(); }

/// Where the active widget called `name` is on the page, in CSS pixels, as JSON
/// ({"x":..,"y":..,"width":..,"height":..}, top left), or "null": how a test finds a button.
EMSCRIPTEN_KEEPALIVE const char* zelvora_widget(const char* name) {
    using namespace zv;
    using namespace zv::app;
    static std::string answer;
    answer = "null";
    if (!page || !page->world || !name) return answer.c_str();
    const GameObject* object = page->world->find(name);
    const Widget* widget = object ? object->get<Widget>() : nullptr;
    if (!widget) return answer.c_str();
    int ww = 0, wh = 0;
    SDL_GetWindowSize(page->window, &ww, &wh);
    const ScreenLayout layout = ScreenLayout::fit(ww, wh);
    const Rect r = widget->canvasRect();
    const Vec2 topLeft = layout.canvasToPixel({r.x, r.y + r.height});
    const float scale = layout.canvasScale();
    char buf[160];
    std::snprintf(buf, sizeof buf, "{\"x\":%.2f,\"y\":%.2f,\"width\":%.2f,\"height\":%.2f,\"text\":", topLeft.x,
                  topLeft.y, r.width * scale, r.height * scale);
    // What it shows: a field's text, or the first label on it or under it.
    std::string text;
    if (auto* field = dynamic_cast<const InputField*>(widget)) text = field->text;
    else if (const Text* label = object->getInChildren<Text>()) text = label->text;
    answer = buf;
    appendJsonString(answer, text);
    answer += "}";
    return answer.c_str();
}

/// The page's text boxes for a tap that ended at page point (x, y), as JSON, or "null" when the
/// tap takes no text field (page_text_entry.h).
EMSCRIPTEN_KEEPALIVE const char* zelvora_entry_at(float x, float y) {
    using namespace zv::app;
    static std::string answer;
    answer = "null";
    if (!page || !page->world) return answer.c_str();
    page->input.widgets().refresh(*page->world); // the world stepped since the frame laid them out
    answer = page->entry.boxesAt(page->input.widgets(), x, y);
    return answer.c_str();
}

/// What a text box told the game: `kind` as in PageTextEntry::Kind, `text` its text for kind 0.
EMSCRIPTEN_KEEPALIVE void zelvora_entry_event(int kind, uint32_t generation, uint32_t box, const char* text) {
    using namespace zv::app;
    if (!page || kind < 0 || kind > int(PageTextEntry::Kind::Close)) return;
    page->entry.told(PageTextEntry::Kind(kind), generation, box, text ? text : "");
}

/// The controls a finger can work now on the active object `under` (a panel, a window, a scene's
/// canvas), as JSON: [{"id":..,"name":..,"x":..,"y":..,"width":..,"height":..}] in CSS pixels (top
/// left): with `zelvora_control_at`, how a test measures touch areas.
EMSCRIPTEN_KEEPALIVE const char* zelvora_controls(const char* under) {
    using namespace zv;
    using namespace zv::app;
    static std::string answer;
    answer = "[";
    const GameObject* holder = page && page->world && under ? page->world->find(under) : nullptr;
    if (!holder) return "[]";
    WidgetInput& widgets = page->input.widgets();
    widgets.refresh(*page->world);
    std::vector<PlacedWidget> placed;
    collectWidgets(*page->world, placed);
    for (const PlacedWidget& w : placed) {
        const auto* slider = dynamic_cast<const Slider*>(w.widget);
        if (w.followsObject || !w.widget->interactive() || (slider && !slider->showHandle)) continue;
        bool within = false;
        for (const GameObject* o = &w.widget->object(); o && !within; o = o->transform().parent()) within = o == holder;
        if (!within) continue;
        const Rect r = widgets.pixelRect(*w.widget);
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s{\"id\":%llu,\"x\":%.2f,\"y\":%.2f,\"width\":%.2f,\"height\":%.2f,\"name\":",
                      answer.size() > 1 ? "," : "", static_cast<unsigned long long>(w.widget->id().packed()), r.x, r.y,
                      r.width, r.height);
        answer += buf;
        appendJsonString(answer, w.widget->object().name());
        answer += "}";
    }
    answer += "]";
    return answer.c_str();
}

/// The control a tap at page point (x, y) would take: its id as in `zelvora_controls`, or 0.
EMSCRIPTEN_KEEPALIVE double zelvora_control_at(float x, float y) {
    using namespace zv::app;
    if (!page || !page->world) return 0;
    const zv::Widget* w = page->input.widgets().controlAt({x, y});
    return w ? double(w->id().packed()) : 0;
}

/// Another tab of the page takes over: the session ends (its store written, its run in progress
/// kept) and no frame runs any more; page.js copies the files to IndexedDB and says so.
EMSCRIPTEN_KEEPALIVE void zelvora_stop() {
    using namespace zv::app;
    if (!page || !page->world) return;
    emscripten_cancel_main_loop();
    keepScreenOn(false);
    endSession();
}

/// Writes what waits for the store's pace now (the page is hiding or closing).
EMSCRIPTEN_KEEPALIVE void zelvora_flush_store() {
    if (zv::app::page && zv::app::page->world) zv::app::page->world->prefs().flush();
}

/// The level run's own recording so far (or the last one's), sealed, in base64: what a SUBMIT
/// would send.
EMSCRIPTEN_KEEPALIVE const char* zelvora_recording() {
    using namespace zv::app;
    if (!page || !page->runs) return "";
    page->recording = zv::BackendClient::base64(page->runs->lastRun());
    return page->recording.c_str();
}

/// The game's state as one line of JSON (see the top of this file).
EMSCRIPTEN_KEEPALIVE const char* zelvora_state() {
    using namespace zv::app;
    if (!page || !page->world) return "{}";
    const double wallSeconds = double(SDL_GetTicks64()) / 1000;
    page->state = summaryLine(*page->world, page->frames, wallSeconds, page->world->prefs().allSaved());
    page->state.pop_back(); // the closing brace: one field more
    char work[96];
    std::snprintf(work, sizeof work, ",\"frameWorkMs\":%.3f,\"storeWrites\":%llu", page->workSeconds * 1000,
                  static_cast<unsigned long long>(page->world->prefs().durableGeneration()));
    page->state += work;
    // A run played back: how it stands.
    if (const Replay* r = page->replay.get())
        page->state += std::string(",\"replay\":\"") +
                       (r->controls->over() ? "over" : r->controls->paused() ? "paused" : "playing") + "\"";
    page->state += "}";
    return page->state.c_str();
}
}

int main() {
    // The page mounts the data folder and loads it from IndexedDB, then calls zelvora_start.
    pageMount(zv::app::kDataDir, zv::app::kStoreFile);
    return 0;
}
