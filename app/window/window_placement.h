#pragma once
// The window's size and full-screen state: switched by F11, kept in the store at the end of a
// session and put back at the next start. Without a window manager (a bare X server) nobody
// honours a full-screen request, so the window then covers the display by itself: borderless, at
// the display's origin and size, and the layout follows at once.

#include "platform/prefs.h"

#include <SDL.h>

namespace zv::app {

class WindowPlacement {
public:
    explicit WindowPlacement(SDL_Window* window) : window_(window) {}

    /// Puts back the size and full-screen state kept in `store` (a size that does not fit the
    /// display is kept to it; nothing stored keeps the window as it is).
    void restore(const Preferences& store);
    /// Keeps the windowed size and the full-screen state in `store`.
    void remember(Preferences& store) const;
    /// Full screen on or off (F11).
    void toggleFullscreen();
    bool fullscreen() const { return fullscreen_; }
    bool restored = false; ///< the stored placement was put back (it is, once per run)

private:
    void enter();
    void leave();
    /// Whether a window manager decorates the window (it reports a frame around it).
    bool managed() const;

    SDL_Window* window_;
    bool fullscreen_ = false;
    bool own_ = false;              ///< full screen made by hand (no window manager)
    SDL_Rect windowed_{0, 0, 0, 0}; ///< the window's place before it went full screen
};

} // namespace zv::app
