#include "app/window/window_placement.h"

#include "progress/prefs_keys.h"

#include <algorithm>
#include <string>

namespace zv::app {

namespace {
const std::string& key(std::string_view name) {
    static const std::string width{keys::WindowWidth.name}, height{keys::WindowHeight.name},
        full{keys::WindowFullscreen.name};
    return name == keys::WindowWidth.name ? width : name == keys::WindowHeight.name ? height : full;
}

SDL_Rect displayBounds(SDL_Window* window) {
    SDL_Rect bounds{0, 0, 1280, 800};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    SDL_GetDisplayBounds(display, &bounds);
    return bounds;
}
} // namespace

bool WindowPlacement::managed() const {
    // A window manager tells the frame it put around the window; without one there is no frame
    // (and one that draws none manages no full screen worth asking for either).
    int top = 0, left = 0, bottom = 0, right = 0;
    return SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
           top + left + bottom + right > 0;
}

void WindowPlacement::restore(const Preferences& store) {
    const int w = store.getInt(key(keys::WindowWidth.name), keys::WindowWidth.fallback);
    const int h = store.getInt(key(keys::WindowHeight.name), keys::WindowHeight.fallback);
    if (w > 0 && h > 0) {
        SDL_Rect usable = displayBounds(window_);
        SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &usable);
        SDL_SetWindowSize(window_, std::clamp(w, 180, std::max(180, usable.w)),
                          std::clamp(h, 320, std::max(320, usable.h)));
    }
    const bool full = store.getInt(key(keys::WindowFullscreen.name), keys::WindowFullscreen.fallback) != 0;
    if (full != fullscreen_) toggleFullscreen();
}

void WindowPlacement::remember(Preferences& store) const {
    int w = windowed_.w, h = windowed_.h;
    if (!fullscreen_) SDL_GetWindowSize(window_, &w, &h);
    if (w > 0 && h > 0) {
        store.setInt(key(keys::WindowWidth.name), w);
        store.setInt(key(keys::WindowHeight.name), h);
    }
    store.setInt(key(keys::WindowFullscreen.name), fullscreen_ ? 1 : 0);
    store.save();
}

void WindowPlacement::toggleFullscreen() {
    if (fullscreen_)
        leave();
    else
        enter();
}

void WindowPlacement::enter() {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    fullscreen_ = true;
    own_ = !managed();
    if (!own_) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    const SDL_Rect bounds = displayBounds(window_);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
}

void WindowPlacement::leave() {
    fullscreen_ = false;
    if (own_)
        SDL_SetWindowBordered(window_, SDL_TRUE);
    else
        SDL_SetWindowFullscreen(window_, 0);
    own_ = false;
    if (windowed_.w > 0 && windowed_.h > 0) {
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
}

} // namespace zv::app
