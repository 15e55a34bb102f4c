#pragma once
// Turns the desktop's pointer, keys and gamepad into the touches a phone would report: the mouse
// is the finger (press, drag, release), arrow keys / WASD and the left stick or d-pad are a
// finger dragging steadily. On a touch screen (a phone's browser) the first finger down is the
// finger, exactly as the mouse would be; a second finger never steers, and the mouse events SDL
// makes up from touches are left out, so a touch counts once. Window pixels are scaled to the device screen the world uses, so a
// drag across the whole game screen is a drag across the whole phone screen: with the game's
// device screen (front_ends.h) the aircraft stays under the pointer at any window size,
// letterboxed or fullscreen.
//
// Pure: fed SDL events and frame times, it answers the touches of each frame; it opens nothing.

#include "app/window/screen_layout.h"
#include "platform/input.h"
#include "progress/player_settings.h"

#include <SDL.h>

#include <array>
#include <vector>

namespace zv::app {

class TouchMapper {
public:
    TouchMapper() { setBindings(PlayerSettings{}); }
    /// Device pixels per second that a held key or a full stick drags the finger.
    float keyDragSpeed = 600;

    /// Where the game screen lies in event (window) pixels, and the device screen size.
    void setScreen(const ScreenLayout& windowLayout, Vec2 deviceScreen);
    /// Whether the steering keys and pad buttons steer now (the widget input takes them otherwise).
    void setKeysSteer(bool steer);
    /// The window's size in event pixels, which finger events are given as fractions of.
    void setWindowSize(Vec2 windowSize) { window_ = windowSize; }
    /// The keys and pad buttons that steer (the stored settings; the arrows, WASD and the d-pad
    /// until told otherwise).
    void setBindings(const PlayerSettings& settings);
    /// Takes one event; returns whether it was a pointer, key or pad event used here.
    bool handle(const SDL_Event& e);
    /// Drops the finger (a widget took the press, or the window lost the pointer).
    void cancel();
    /// The touches of a frame of `seconds` real time, from everything handled since the last call.
    std::vector<Touch> frame(double seconds);
    /// Whether the mouse finger is down.
    bool fingerDown() const { return finger_; }

private:
    Vec2 toDevice(float windowX, float windowY) const;
    bool press(Vec2 window);
    bool move(Vec2 window, Vec2 windowDelta);
    bool release();
    int keyDirection(SDL_Keycode key) const;
    int padDirection(Uint8 button) const;
    /// Steering keys by direction (left, right, down, up), two each; SDLK_UNKNOWN for none.
    std::array<std::array<SDL_Keycode, 2>, 4> steerKeys_{};
    std::array<int, 4> steerPad_{}; ///< SDL_GameControllerButton by direction; -1 for none
    ScreenLayout layout_;
    Vec2 device_{360, 640};
    float scale_ = 1;
    bool keysSteer_ = true;
    bool finger_ = false;         ///< the mouse finger touches (from press until its release is reported)
    bool pressPending_ = false;   ///< the press is still to be reported
    bool releasePending_ = false; ///< the release is still to be reported
    Vec2 position_{0, 0}, delta_{0, 0};
    int keys_[4] = {0, 0, 0, 0}; ///< left, right, down, up held (keys or d-pad)
    Vec2 stick_{0, 0};
    Vec2 window_{360, 640};
    bool touchFinger_ = false; ///< the finger is a touch screen's (`fingerId_`), not the mouse
    SDL_FingerID fingerId_ = 0;
};

} // namespace zv::app
