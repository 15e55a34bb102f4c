#pragma once
// Made-up desktop events for the menus through the window's input, as its main loop hands them
// over: SDL on its dummy drivers, key and pad presses, and one frame of the loop.
#include "app/window/window_input.h"
#include "tests/app/window/window_fixture.h" // startSdl
#include "tests/menus/menus_fixture.h"

#include <SDL.h>

#include <vector>

namespace zv::testing {

/// A key going down (or, with `down` false, coming up).
inline SDL_Event key(SDL_Keycode k, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    return e;
}

inline SDL_Event pad(Uint8 button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = button;
    return e;
}

/// One frame of the window's loop: these events, then a step.
inline void frame(MenuRun& run, app::WindowInput& input, const std::vector<SDL_Event>& events = {}) {
    input.beginFrame(run.world(), app::ScreenLayout::fit(360, 640));
    for (const SDL_Event& e : events) input.handle(e, run.world());
    run.h.touches(input.endFrame(run.h.frameTime));
    run.h.step();
}

} // namespace zv::testing
