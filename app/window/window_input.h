#pragma once
// Everything the window hands the game from the desktop, in one place: each event goes to the
// widgets first and, when they do not take it, to the touch mapper. One frame:
//
//     input.beginFrame(world, windowLayout);      // lay out the widgets as they stand
//     for each SDL event: input.handle(e, world);
//     world.input().setTouches(input.endFrame(dt));
//
// Opens nothing, so tests drive it with made-up SDL events.

#include "app/window/touch_mapper.h"
#include "app/window/widget_input.h"

namespace zv::app {

class WindowInput {
public:
    /// Prepares for this frame's events: where the game screen is in window pixels, and the
    /// window's size (finger events come as fractions of it; none: the layout's centred box).
    void beginFrame(World& world, const ScreenLayout& windowLayout, Vec2 windowSize = {0, 0});
    /// Takes one event (pointer, finger, keys, pad, window focus). The first finger down works
    /// the widgets as the mouse does; the mouse events SDL makes up from touches are left out.
    void handle(const SDL_Event& e, World& world);
    /// The touches of a frame of `seconds`, from the events since `beginFrame`.
    std::vector<Touch> endFrame(double seconds) { return touches_.frame(seconds); }

    TouchMapper& touches() { return touches_; }
    WidgetInput& widgets() { return widgets_; }

private:
    /// The first finger's event as the mouse event the widgets take; false for other fingers.
    bool asMouse(const SDL_Event& finger, SDL_Event& mouse);
    TouchMapper touches_;
    uint64_t settingsRevision_ = ~uint64_t(0); ///< the settings' revision the bindings come from
    const void* settingsStore_ = nullptr;
    WidgetInput widgets_;
    Vec2 window_{360, 640};
    bool pointerDown_ = false; ///< a finger works the widgets (`pointerFinger_`)
    SDL_FingerID pointerFinger_ = 0;
};

} // namespace zv::app
