#pragma once
// Where the portrait game screen sits in a window or picture, and how canvas, world and window
// pixels map onto each other. The game screen keeps 9:16 and is letterboxed inside the output.

#include "platform/math.h"
#include "platform/render.h"
#include "platform/widgets.h"

#include <cmath>

namespace zv::app {

struct ScreenLayout {
    int x = 0, y = 0; ///< top-left of the game screen in output pixels
    int width = 360, height = 640;

    /// The largest 9:16 screen centred in an output of `outW` x `outH` pixels.
    static ScreenLayout fit(int outW, int outH) {
        ScreenLayout l;
        if (outW <= 0 || outH <= 0) return l;
        if (outW * 16 > outH * 9) {
            l.height = outH;
            l.width = int(std::lround(double(outH) * 9 / 16));
        } else {
            l.width = outW;
            l.height = int(std::lround(double(outW) * 16 / 9));
        }
        l.x = (outW - l.width) / 2;
        l.y = (outH - l.height) / 2;
        return l;
    }
    /// Output pixels per canvas unit.
    float canvasScale() const { return float(width) / canvasSize.x; }
    /// A canvas point (origin bottom left, y up) in output pixels (origin top left, y down).
    Vec2 canvasToPixel(Vec2 c) const {
        return {float(x) + c.x * canvasScale(), float(y) + float(height) - c.y * canvasScale()};
    }
    /// An output pixel on the canvas.
    Vec2 pixelToCanvas(Vec2 p) const {
        return {(p.x - float(x)) / canvasScale(), (float(y) + float(height) - p.y) / canvasScale()};
    }
    /// Output pixels per world unit for `camera`.
    float pixelsPerUnit(const Camera& camera) const { return float(height) / (2 * camera.halfHeight); }
    /// A world point in output pixels.
    Vec2 worldToPixel(Vec2 w, const Camera& camera) const {
        float ppu = pixelsPerUnit(camera);
        return {float(x) + float(width) / 2 + (w.x - camera.center.x) * ppu,
                float(y) + float(height) / 2 - (w.y - camera.center.y) * ppu};
    }
    /// A world point on the canvas.
    Vec2 worldToCanvas(Vec2 w, const Camera& camera) const { return pixelToCanvas(worldToPixel(w, camera)); }
    /// Whether an output pixel lies on the game screen.
    bool contains(Vec2 p) const {
        return p.x >= float(x) && p.y >= float(y) && p.x < float(x + width) && p.y < float(y + height);
    }
};

} // namespace zv::app
