#pragma once
// Shared set-up of the window tests: SDL on its dummy video and audio drivers (no display, no
// sound card), the level in a harness drawn by the off-screen renderer, and a way to ask whether
// something is really on the picture: draw the frame with and without it and compare.

#include "app/window/offscreen_renderer.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "scenes/scenes.h"
#include "testing/harness.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace zv::testing {

/// Starts SDL once for the whole test program, on the dummy drivers.
inline void startSdl() {
    static bool started = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }();
    ASSERT_TRUE(started) << SDL_GetError();
}

/// The whole drawn frame as RGB.
inline RgbImage frameOf(app::OffscreenRenderer& r) {
    RgbImage img;
    r.readPixels(0, 0, r.width(), r.height(), img);
    return img;
}

/// How many pixels inside `canvasRect` (canvas units) differ noticeably between two frames.
inline int changedPixels(const RgbImage& a, const RgbImage& b, Rect canvasRect = {0, 0, 360, 640}) {
    const float sx = float(a.width) / 360, sy = float(a.height) / 640;
    int x0 = std::max(0, int(canvasRect.x * sx)),
        x1 = std::min(a.width, int((canvasRect.x + canvasRect.width) * sx));
    int y0 = std::max(0, int((640 - canvasRect.y - canvasRect.height) * sy));
    int y1 = std::min(a.height, int((640 - canvasRect.y) * sy));
    int changed = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            size_t i = size_t(y * a.width + x) * 3;
            int d = std::abs(a.pixels[i] - b.pixels[i]) + std::abs(a.pixels[i + 1] - b.pixels[i + 1]) +
                    std::abs(a.pixels[i + 2] - b.pixels[i + 2]);
            if (d > 30) ++changed;
        }
    return changed;
}

/// The level, drawn at 360 x 640 by the off-screen renderer.
struct DrawnLevel {
    DrawnLevel() {
        startSdl();
        harness = std::make_unique<Harness>(scenes::registerAll, "Level");
        renderer = app::makeOffscreen(360, 640);
        harness->world().setRenderer(renderer);
    }
    /// Draws the current state again (without running a frame) and reads it back.
    RgbImage draw() {
        renderer->render(harness->world());
        return frameOf(*renderer);
    }
    /// Pixels of `canvasRect` that change when `hide` is applied (and undone by `show`).
    int drawnBy(Rect canvasRect, const std::function<void()>& hide, const std::function<void()>& show) {
        RgbImage with = draw();
        hide();
        RgbImage without = draw();
        show();
        return changedPixels(with, without, canvasRect);
    }
    /// The same for a widget object: hidden by deactivating it.
    int drawnWidget(GameObject& o) {
        Rect r = o.get<Widget>()->canvasRect();
        return drawnBy(
            r, [&] { o.setActive(false); }, [&] { o.setActive(true); });
    }
    std::unique_ptr<Harness> harness;
    std::shared_ptr<app::OffscreenRenderer> renderer;
};

} // namespace zv::testing
