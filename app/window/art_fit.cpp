/*
 * Resizes a picture into a float buffer, then reads that buffer through the inverse of the turn
 * and the mirroring to write the result. The order matters: the target size applies to the upright
 * picture, before a quarter turn swaps its sides.
 */
#include "app/window/art_bank.h"

#include <algorithm>
#include <cmath>

namespace zv::app {

ArtImage fitArt(const ArtImage& src, int w, int h, bool flipX, bool flipY, int quarterTurns) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    // Area average in premultiplied alpha: each target pixel sums the source rectangle it covers.
    std::vector<float> scaled(size_t(w) * size_t(h) * 4, 0);
    // Source pixels per target pixel: 64 to 32 gives 2, so each target averages a 2 x 2 block.
    // Fractional edges count by the part covered.
    const float sx = float(src.width) / float(w), sy = float(src.height) / float(h);
    for (int y = 0; y < h; ++y) {
        float y0 = float(y) * sy, y1 = y0 + sy;
        for (int x = 0; x < w; ++x) {
            float x0 = float(x) * sx, x1 = x0 + sx;
            float acc[4] = {0, 0, 0, 0}, area = 0;
            for (int iy = int(y0); iy < std::min(int(std::ceil(y1)), src.height); ++iy) {
                float wy = std::min(y1, float(iy + 1)) - std::max(y0, float(iy));
                for (int ix = int(x0); ix < std::min(int(std::ceil(x1)), src.width); ++ix) {
                    float wgt = wy * (std::min(x1, float(ix + 1)) - std::max(x0, float(ix)));
                    const uint8_t* p = &src.rgba[(size_t(iy) * size_t(src.width) + size_t(ix)) * 4];
                    // Weighting colour by alpha keeps the hidden colour of transparent pixels from
                    // bleeding into the edges.
                    float a = float(p[3]) / 255 * wgt;
                    acc[0] += float(p[0]) * a;
                    acc[1] += float(p[1]) * a;
                    acc[2] += float(p[2]) * a;
                    acc[3] += a;
                    area += wgt;
                }
            }
            float* d = &scaled[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Fully transparent targets keep zero colour, avoiding a division by zero.
            if (acc[3] > 0)
                for (int c = 0; c < 3; ++c) d[c] = acc[c] / acc[3];
            d[3] = area > 0 ? acc[3] / area : 0;
        }
    }
    // Brings any turn count into 0..3, so -1 becomes 3.
    const int q = ((quarterTurns % 4) + 4) % 4;
    ArtImage out;
    out.width = q % 2 ? h : w;
    out.height = q % 2 ? w : h;
    out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // where (x, y) of the turned picture comes from in the upright one
            int ux = q == 0 ? x : q == 1 ? y : q == 2 ? w - 1 - x : w - 1 - y;
            // For one clockwise turn the source is (y, h - 1 - x): the upright top left lands at
            // the top right.
            int uy = q == 0 ? y : q == 1 ? h - 1 - x : q == 2 ? h - 1 - y : x;
            // Flipping the upright coordinates makes the mirroring happen before the turn.
            if (flipX) ux = w - 1 - ux;
            if (flipY) uy = h - 1 - uy;
            const float* s = &scaled[(size_t(uy) * size_t(w) + size_t(ux)) * 4];
            uint8_t* d = &out.rgba[(size_t(y) * size_t(out.width) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::clamp(std::lround(s[c]), 0L, 255L));
            d[3] = uint8_t(std::clamp(std::lround(s[3] * 255), 0L, 255L));
        }
    return out;
}

} // namespace zv::app
