#pragma once
// The window's drawing code on SDL's software renderer, drawing into a picture in memory: for
// screenshots in headless runs and tests (no display needed; SDL's dummy video driver will do).

#include "app/window/sdl_renderer.h"

#include <memory>

namespace zv::app {

/// Owns the picture and the software renderer; destroyed after the drawing code that uses them.
struct SoftwareTarget {
    SoftwareTarget(int width, int height);
    ~SoftwareTarget();
    SoftwareTarget(const SoftwareTarget&) = delete;
    SoftwareTarget& operator=(const SoftwareTarget&) = delete;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

class OffscreenRenderer final : private SoftwareTarget, public SdlRenderer {
public:
    /// A `width` x `height` picture; check `ok()` before use.
    OffscreenRenderer(int width, int height);
    /// Whether the picture and the renderer could be made.
    bool ok() const { return surface && renderer; }
    int width() const { return surface ? surface->w : 0; }
    int height() const { return surface ? surface->h : 0; }
    /// The picture drawn into (ARGB8888).
    const SDL_Surface* picture() const { return surface; }
};

/// Makes an off-screen renderer, or nullptr when SDL cannot make one.
std::shared_ptr<OffscreenRenderer> makeOffscreen(int width, int height);

} // namespace zv::app
