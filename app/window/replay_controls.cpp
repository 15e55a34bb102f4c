/*
 * Turns key presses into pause, fast-forward and end flags, and real time into recorded frames:
 * advance banks seconds and steps the world while they pay for the next frame.
 */
#include "app/window/replay_controls.h"

#include "platform/world.h"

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

} // namespace zv::app
