/*
 * Prepares the widget and touch handlers for a frame, then routes each event between them. The
 * widgets are driven by mouse events, so one finger at a time is translated into a left-button
 * mouse, and its id is remembered until it lifts. beginFrame has to run before the events, because
 * the translation scales by the window size stored there.
 */
#include "app/window/window_input.h"

#include "platform/log.h"
#include "platform/world.h"

#include <cmath>

namespace zv::app {

void WindowInput::beginFrame(World& world, const ScreenLayout& windowLayout, Vec2 windowSize) {
    window_ = windowSize.x > 0 && windowSize.y > 0
                  ? windowSize
                  : Vec2{float(2 * windowLayout.x + windowLayout.width), float(2 * windowLayout.y + windowLayout.height)};
    // The bindings follow the store: read again when a scene's settings page saved, or when the
    // world has another store (a replay's).
    if (settingsRevision_ != PlayerSettings::revision || settingsStore_ != &world.prefs()) {
        // Noted even when loading reports problems, so the same error is not logged every frame.
        // The store pointer starts null, which makes the first frame load.
        settingsRevision_ = PlayerSettings::revision;
        settingsStore_ = &world.prefs();
        std::string problems;
        const PlayerSettings settings = PlayerSettings::load(world.prefs(), problems);
        if (!problems.empty()) world.log().error("Settings: " + problems);
        touches_.setBindings(settings);
        widgets_.setBindings(settings);
    }
    widgets_.setScreen(windowLayout);
    touches_.setScreen(windowLayout, world.device().screenSize());
    touches_.setWindowSize(window_);
    widgets_.refresh(world);
    touches_.setKeysSteer(widgets_.keysSteer(world));
}

bool WindowInput::asMouse(const SDL_Event& e, SDL_Event& m) {
    const SDL_TouchFingerEvent& f = e.tfinger;
    if (e.type == SDL_FINGERDOWN) {
        // While one finger holds the pointer, further fingers are refused and stay plain touches.
        if (pointerDown_) return false;
        pointerDown_ = true;
        pointerFinger_ = f.fingerId;
    } else if (!pointerDown_ || f.fingerId != pointerFinger_) {
        return false;
    }
    // A finger at 0.5 in a 360 wide window gives 180. Floor keeps a slightly negative position
    // outside: -0.36 becomes -1, where a plain cast would give 0.
    const int x = int(std::floor(f.x * window_.x)), y = int(std::floor(f.y * window_.y));
    m = SDL_Event{};
    if (e.type == SDL_FINGERMOTION) {
        m.type = SDL_MOUSEMOTION;
        m.motion.x = x;
        m.motion.y = y;
        m.motion.state = SDL_BUTTON_LMASK;
        return true;
    }
    m.type = e.type == SDL_FINGERDOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    m.button.button = SDL_BUTTON_LEFT;
    m.button.x = x;
    m.button.y = y;
    // Frees the pointer for the next finger that goes down.
    if (e.type == SDL_FINGERUP) pointerDown_ = false;
    return true;
}

void WindowInput::handle(const SDL_Event& e, World& world) {
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        touches_.cancel();
        widgets_.focusLost(world);
        return;
    }
    const bool touchMouse = (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)
                                ? e.button.which == SDL_TOUCH_MOUSEID
                                : e.type == SDL_MOUSEMOTION && e.motion.which == SDL_TOUCH_MOUSEID;
    if (touchMouse) return; // the finger's own events come too
    if (e.type == SDL_FINGERDOWN || e.type == SDL_FINGERMOTION || e.type == SDL_FINGERUP) {
        SDL_Event mouse;
        // asMouse runs for every finger event, since it also tracks which finger is held. What the
        // widgets refuse goes on as the original finger event, not the mouse copy.
        if (asMouse(e, mouse) && widgets_.handle(mouse, world)) return;
        touches_.handle(e);
        return;
    }
    if (!widgets_.handle(e, world)) touches_.handle(e);
}

} // namespace zv::app
