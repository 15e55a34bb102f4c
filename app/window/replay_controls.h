#pragma once
// A recording played in the window at the pace it was recorded: Space pauses and resumes, F
// switches fast-forward (four times the speed) on and off, Escape ends the replay. The window's
// other input does not reach the game while a replay runs; the recording's does.

#include "app/replay/playback.h"

#include <SDL.h>

namespace zv {
class World;
}

namespace zv::app {

class ReplayControls {
public:
    /// How much faster than recorded fast-forward plays.
    static constexpr double kFastForward = 4;

    explicit ReplayControls(replay::Playback& playback) : playback_(playback) {}

    /// Takes the replay's keys; returns whether the event was one of them.
    bool handle(const SDL_Event& e);
    /// Steps the recorded frames that `wallSeconds` of real time cover (none while paused);
    /// `runSeconds` follows the recorded run's clock. Returns how many were stepped.
    int advance(World& world, double wallSeconds, double& runSeconds);

    bool paused() const { return paused_; }
    bool fast() const { return fast_; }
    /// Escape was pressed.
    bool ended() const { return ended_; }
    /// Every recorded frame has been played.
    bool over() const { return over_; }

private:
    replay::Playback& playback_;
    bool paused_ = false, fast_ = false, ended_ = false, over_ = false;
    bool pending_ = false; ///< the next frame's input is set and waits for its time
    double owed_ = 0;      ///< real seconds not yet played
};

} // namespace zv::app
