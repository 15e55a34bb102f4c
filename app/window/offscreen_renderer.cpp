/*
 * Draws into a surface in memory through SDL's software renderer, so the shared drawing code runs
 * without a window; the factories turn a failed set-up into nullptr.
 */
#include "app/window/offscreen_renderer.h"

#include "app/front_ends.h"

namespace zv::app {

SoftwareTarget::SoftwareTarget(int width, int height) {
    if (width <= 0 || height <= 0) return;
    surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface) renderer = SDL_CreateSoftwareRenderer(surface);
}

SoftwareTarget::~SoftwareTarget() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
}

// SoftwareTarget is the first base, so its renderer is ready before SdlRenderer uses it.
OffscreenRenderer::OffscreenRenderer(int width, int height)
    : SoftwareTarget(width, height), SdlRenderer(SoftwareTarget::renderer) {}

std::shared_ptr<OffscreenRenderer> makeOffscreen(int width, int height) {
    auto r = std::make_shared<OffscreenRenderer>(width, height);
    return r->ok() ? r : nullptr;
}

std::shared_ptr<Renderer> makeOffscreenRenderer(int width, int height) {
    return makeOffscreen(width, height);
}

} // namespace zv::app
