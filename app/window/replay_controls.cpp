#include "app/window/replay_controls.h"

#include "app/window/sdl_renderer.h"

#include "platform/widgets.h"
#include "platform/world.h"

#include <algorithm>

namespace zv::app {

namespace {
/// A stall never plays more than this many frames at once.
constexpr int kMaxFramesAtOnce = 32;
} // namespace

bool ReplayControls::handle(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN || e.key.repeat) return false;
    switch (e.key.keysym.sym) {
    case SDLK_SPACE:
        paused_ = !paused_;
        return true;
    case SDLK_f:
        fast_ = !fast_;
        return true;
    case SDLK_ESCAPE:
        ended_ = true;
        return true;
    default:
        return false;
    }
}

bool ReplayControls::tap(Vec2 canvas) {
    if (canvas.y < 0 || canvas.y > kButtonsHeight || canvas.x < 0 || canvas.x > canvasSize.x) return false;
    const int third = std::min(2, int(canvas.x / (canvasSize.x / 3)));
    if (third == 0) ended_ = true;
    if (third == 1) paused_ = !paused_;
    if (third == 2) fast_ = !fast_;
    return true;
}

std::array<const char*, 3> ReplayControls::buttons() const {
    return {"END", paused_ ? "PLAY" : "PAUSE", fast_ ? "NORMAL" : "FAST"};
}

int ReplayControls::advance(World& world, double wallSeconds, double& runSeconds) {
    if (paused_ || over_) return 0;
    owed_ += wallSeconds * (fast_ ? kFastForward : 1);
    int stepped = 0;
    while (stepped < kMaxFramesAtOnce) {
        // beforeStep runs once per frame; pending_ remembers that across calls while the frame
        // waits for enough time.
        if (!pending_) {
            if (!playback_.beforeStep(world)) {
                playback_.finish(world);
                over_ = true;
                break;
            }
            pending_ = true;
        }
        const double frame = playback_.frameSeconds();
        if (owed_ < frame) break;
        owed_ -= frame;
        runSeconds = world.time().unscaledTime + frame;
        world.step(frame);
        pending_ = false;
        ++stepped;
    }
    // After a long stall the unpaid rest is dropped, so the replay does not race to catch up.
    if (stepped == kMaxFramesAtOnce) owed_ = 0;
    return stepped;
}

std::string ReplayView::banner() const {
    const char* state = controls_.over()     ? "REPLAY OVER - Escape ends it"
                        : controls_.paused() ? "REPLAY PAUSED - Space resumes"
                        : controls_.fast()   ? "REPLAY FAST - F: normal speed"
                                             : "REPLAY - Space: pause, F: fast";
    return caption_.empty() ? std::string(state) : caption_ + " | " + state;
}

bool ReplayView::pass(World& world, double wallSeconds, double& runSeconds) {
    const auto buttons = controls_.buttons();
    renderer_.setBottomButtons(buttons[0], buttons[1], buttons[2]);
    std::string line = banner();
    renderer_.setBanner(line);
    bool drawn = controls_.advance(world, wallSeconds, runSeconds) > 0;
    if (drawn) drawnBanner_ = line;
    // The frames were drawn under the state the pass began in: one that ended the recording
    // left a picture that still says it plays.
    line = banner();
    if (line != drawnBanner_) {
        renderer_.setBanner(line);
        renderer_.render(world);
        drawnBanner_ = std::move(line);
        drawn = true;
    }
    return drawn;
}

} // namespace zv::app
