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
    /// Prepares for this frame's events: where the game screen is in window pixels.
    void beginFrame(World& world, const ScreenLayout& windowLayout);
    /// Takes one event (pointer, keys, pad, window focus).
    void handle(const SDL_Event& e, World& world);
    /// The touches of a frame of `seconds`, from the events since `beginFrame`.
    std::vector<Touch> endFrame(double seconds) { return touches_.frame(seconds); }

    TouchMapper& touches() { return touches_; }
    WidgetInput& widgets() { return widgets_; }

private:
    TouchMapper touches_;
    uint64_t settingsRevision_ = ~uint64_t(0); ///< the settings' revision the bindings come from
    const void* settingsStore_ = nullptr;
    WidgetInput widgets_;
};

} // namespace zv::app
