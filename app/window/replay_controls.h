#pragma once
// A recording played in the window or the page at the pace it was recorded: Space pauses and
// resumes, F switches fast-forward (four times the speed) on and off, Escape ends the replay; or
// a tap on the buttons along the bottom of the game screen does the same (END, PAUSE, FAST). The
// front end's other input does not reach the game while a replay runs; the recording's does.

#include "app/replay/playback.h"

#include "platform/math.h"

#include <SDL.h>

#include <array>
#include <string>

namespace zv {
class World;
}

namespace zv::app {

class SdlRenderer;

class ReplayControls {
public:
    /// How much faster than recorded fast-forward plays.
    static constexpr double kFastForward = 4;

    explicit ReplayControls(replay::Playback& playback) : playback_(playback) {}

    /// How high the buttons along the bottom are, in canvas units.
    static constexpr float kButtonsHeight = 44;

    /// Takes the replay's keys; returns whether the event was one of them.
    bool handle(const SDL_Event& e);
    /// A tap (or a click) at `canvas`, a point of the game screen's canvas: on one of the buttons
    /// along the bottom, it works it. Returns whether it did.
    bool tap(Vec2 canvas);
    /// The buttons' captions, left to right: END, PAUSE or PLAY, FAST or NORMAL.
    std::array<const char*, 3> buttons() const;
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

/// The window's replay view: the state line over the top of the game screen (led by a caption,
/// a watched run's player and score) and the buttons along the bottom, over the recorded frames.
class ReplayView {
public:
    ReplayView(ReplayControls& controls, SdlRenderer& renderer, std::string caption)
        : controls_(controls), renderer_(renderer), caption_(std::move(caption)) {}

    /// One pass of the window's loop after its events: plays the recorded frames `wallSeconds`
    /// cover, each drawn as it is stepped, and draws the picture again when what it says no
    /// longer holds (paused, or played to its end in this pass). Returns whether a new picture
    /// was drawn.
    bool pass(World& world, double wallSeconds, double& runSeconds);
    /// The state line as it is now, with the key that changes it.
    std::string banner() const;

private:
    ReplayControls& controls_;
    SdlRenderer& renderer_;
    std::string caption_;
    std::string drawnBanner_; ///< the state line on the picture last drawn
};

} // namespace zv::app
