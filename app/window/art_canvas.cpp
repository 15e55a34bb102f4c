/*
 * Rasterises shapes into a float RGBA buffer. Lines, rectangles and mirrored outlines become
 * polygons; polygons and ellipses each hand an inside test and a bounding box to `coverageFill`,
 * which measures how much of a pixel is covered and passes the colour on to `blend`. When `shapes`
 * is set, `keep` also records each polygon and ellipse in pixel coordinates. Scale, origin and
 * `wrap` are read at the moment of painting, so they must be set before the shapes they should
 * affect.
 */
#include "app/window/art_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zv::app {

// `t` is not clamped: values outside 0..1 run past the two colours, so callers clamp where that
// matters.
Rgba mix(Rgba a, Rgba b, float t) {
    return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba shade(Rgba c, float k) {
    // Up to 1 the channels are multiplied; above 1 they move towards white by k - 1, so 1.5 goes
    // halfway and 2 or more is white. Alpha is kept.
    if (k <= 1) return Rgba{c.r * k, c.g * k, c.b * k, c.a};
    float t = std::min(k - 1, 1.0f);
    return Rgba{c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}

Rgba withAlpha(Rgba c, float a) { return Rgba{c.r, c.g, c.b, a}; }

ArtCanvas::ArtCanvas(int width, int height)
    : w_(width), h_(height), px_(size_t(width) * size_t(height), Rgba{0, 0, 0, 0}) {}

void ArtCanvas::place(float scale, Pt origin) {
    scale_ = scale;
    origin_ = origin;
}

void ArtCanvas::blend(int x, int y, Rgba c, float coverage) {
    if (wrap) {
        // The remainder of a negative number is negative in C++, so the width is added and the
        // remainder taken again: on a width of 64, x = -1 becomes 63.
        x = ((x % w_) + w_) % w_;
        y = ((y % h_) + h_) % h_;
    } else if (x < 0 || y < 0 || x >= w_ || y >= h_) {
        return;
    }
    float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (a <= 0) return;
    Rgba& d = px_[size_t(y) * size_t(w_) + size_t(x)];
    // Source-over for straight alpha: colours are weighted by their alpha, then divided by the
    // resulting alpha. White at 0.5 over opaque black gives grey 0.5 with alpha 1; over an empty
    // pixel it stays white with alpha 0.5.
    float outA = a + d.a * (1 - a);
    if (outA <= 0) return;
    d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    d.a = outA;
}

void ArtCanvas::coverageFill(float minX, float minY, float maxX, float maxY,
                             const std::function<bool(float, float)>& inside, const Shader& shader) {
    const float k = scale_, ox = origin_.x, oy = origin_.y;
    int x0 = int(std::floor(minX * k + ox)), y0 = int(std::floor(minY * k + oy));
    int x1 = int(std::ceil(maxX * k + ox)), y1 = int(std::ceil(maxY * k + oy));
    // With `wrap` the box may reach outside the canvas, because `blend` folds those pixels back
    // in; otherwise clipping here saves testing pixels that would be dropped.
    if (!wrap) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, w_);
        y1 = std::min(y1, h_);
    }
    constexpr int kSub = 4;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int hits = 0;
            // Tests 16 points, each at the middle of a quarter-pixel cell and converted back to
            // units. With 8 of them inside, the coverage is 0.5.
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx)
                    if (inside((float(x) + (float(sx) + 0.5f) / kSub - ox) / k,
                               (float(y) + (float(sy) + 0.5f) / kSub - oy) / k))
                        ++hits;
            // The shader runs once per touched pixel, at its centre, which may lie slightly
            // outside the shape.
            if (hits)
                blend(x, y, shader((float(x) + 0.5f - ox) / k, (float(y) + 0.5f - oy) / k),
                      float(hits) / (kSub * kSub));
        }
}

// Samples the fill along the box's direction in which it changes most (a flat fill: one colour).
void ArtCanvas::keep(ArtShape shape, float minX, float minY, float maxX, float maxY, const Shader& shader) {
    constexpr int kSamples = 9;
    const float midX = (minX + maxX) / 2, midY = (minY + maxY) / 2;
    auto along = [&](Pt from, Pt to) {
        std::vector<Rgba> c;
        for (int i = 0; i < kSamples; ++i) {
            float t = float(i) / (kSamples - 1);
            c.push_back(shader(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
        }
        return c;
    };
    auto spread = [](const std::vector<Rgba>& c) {
        float s = 0;
        for (const Rgba& v : c)
            s = std::max({s, std::abs(v.r - c[0].r), std::abs(v.g - c[0].g), std::abs(v.b - c[0].b),
                          std::abs(v.a - c[0].a)});
        return s;
    };
    Pt left{minX, midY}, right{maxX, midY}, top{midX, minY}, bottom{midX, maxY};
    // Both lines run through the middle of the box, and the one whose samples stray furthest from
    // its first colour is kept. A top-to-bottom gradient has no spread across, so it is recorded
    // vertically.
    std::vector<Rgba> across = along(left, right), down = along(top, bottom);
    const bool vertical = spread(down) > spread(across);
    auto pixel = [this](Pt p) { return Pt{p.x * scale_ + origin_.x, p.y * scale_ + origin_.y}; };
    shape.from = pixel(vertical ? top : left);
    shape.to = pixel(vertical ? bottom : right);
    shape.colours = vertical ? std::move(down) : std::move(across);
    // Identical samples mean a flat fill, which is stored as a single colour.
    if (spread(shape.colours) == 0) shape.colours.resize(1);
    for (Pt& p : shape.outline) p = pixel(p);
    shape.centre = pixel(shape.centre);
    // Radii are lengths, so they are scaled but not moved by the origin.
    shape.radius = Pt{shape.radius.x * scale_, shape.radius.y * scale_};
    shapes->push_back(std::move(shape));
}

void ArtCanvas::polygon(const std::vector<Pt>& pts, const Shader& shader) {
    if (pts.size() < 3) return;
    float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const Pt& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    auto inside = [&pts](float x, float y) {
        bool in = false;
        // Counts the edges crossed by a ray going right from the point; an odd count means inside.
        // `j` trails `i`, starting at the last point, which closes the outline. A horizontal edge
        // fails the first test, so the division never sees a zero height.
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const Pt &a = pts[i], &b = pts[j];
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        return in;
    };
    coverageFill(minX, minY, maxX, maxY, inside, shader);
    if (shapes) keep(ArtShape{pts, {}, {}, {}, {}, {}}, minX, minY, maxX, maxY, shader);
}

void ArtCanvas::polygon(const std::vector<Pt>& pts, Rgba colour) {
    polygon(pts, [colour](float, float) { return colour; });
}

void ArtCanvas::mirrored(const std::vector<Pt>& half, float axis, Rgba colour) {
    std::vector<Pt> full = half;
    // The reflected half is appended backwards, so the outline runs down one side and back up the
    // other without crossing itself at the join.
    for (auto it = half.rbegin(); it != half.rend(); ++it) full.push_back(Pt{2 * axis - it->x, it->y});
    polygon(full, colour);
}

void ArtCanvas::ellipse(float cx, float cy, float rx, float ry, const Shader& shader) {
    if (rx <= 0 || ry <= 0) return;
    auto inside = [=](float x, float y) {
        float dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1;
    };
    coverageFill(cx - rx, cy - ry, cx + rx, cy + ry, inside, shader);
    if (shapes)
        keep(ArtShape{{}, {cx, cy}, {rx, ry}, {}, {}, {}}, cx - rx, cy - ry, cx + rx, cy + ry, shader);
}

void ArtCanvas::ellipse(float cx, float cy, float rx, float ry, Rgba colour) {
    ellipse(cx, cy, rx, ry, [colour](float, float) { return colour; });
}

void ArtCanvas::line(Pt a, Pt b, float w, Rgba colour) {
    float dx = b.x - a.x, dy = b.y - a.y;
    float len = std::sqrt(dx * dx + dy * dy);
    // A stroke without length has no direction to take a normal from, so nothing is painted.
    if (len <= 0) return;
    // Half the width along the normal, added on one side and subtracted on the other, gives the
    // four corners.
    float nx = -dy / len * w / 2, ny = dx / len * w / 2;
    polygon({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, colour);
}

void ArtCanvas::rect(float x, float y, float w, float h, Rgba colour) {
    polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, colour);
}

// Overwrites pixels, alpha included, instead of blending, and adds nothing to `shapes`.
void ArtCanvas::fill(const Shader& shader) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x)
            px_[size_t(y) * size_t(w_) + size_t(x)] =
                shader((float(x) + 0.5f - origin_.x) / scale_, (float(y) + 0.5f - origin_.y) / scale_);
}

void ArtCanvas::flipVertical() {
    // Only half the rows are visited, each swapped with its mirror row; an odd height leaves the
    // middle row in place.
    for (int y = 0; y < h_ / 2; ++y)
        std::swap_ranges(px_.begin() + std::ptrdiff_t(y) * w_, px_.begin() + std::ptrdiff_t(y + 1) * w_,
                         px_.begin() + std::ptrdiff_t(h_ - 1 - y) * w_);
}

std::vector<uint8_t> ArtCanvas::rgba8() const {
    std::vector<uint8_t> out(px_.size() * 4);
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (size_t i = 0; i < px_.size(); ++i) {
        out[i * 4 + 0] = byte(px_[i].r);
        out[i * 4 + 1] = byte(px_[i].g);
        out[i * 4 + 2] = byte(px_[i].b);
        out[i * 4 + 3] = byte(px_[i].a);
    }
    return out;
}

float hash01(uint32_t a, uint32_t b, uint32_t c) {
    // Unsigned arithmetic wraps by definition, so the same inputs give the same value on every
    // run.
    uint32_t h = a * 0x8da6b343u ^ b * 0xd8163841u ^ c * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    // Keeps 24 bits, which a float holds exactly; the largest value gives exactly 1.
    return float(h & 0xffffff) / float(0xffffff);
}

float tileNoise(float x, float y, int period, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    float tx = x - fx, ty = y - fy;
    auto cell = [&](int ix, int iy) {
        // Wraps lattice cells, negative ones included, so opposite edges read the same values and
        // the noise tiles. `period` must be above 0.
        ix = ((ix % period) + period) % period;
        iy = ((iy % period) + period) % period;
        return hash01(uint32_t(ix), uint32_t(iy), seed);
    };
    int ix = int(fx), iy = int(fy);
    // Smoothstep weights flatten the slope at the lattice points, which hides the grid in the
    // blended result.
    float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    float a = cell(ix, iy), b = cell(ix + 1, iy), c = cell(ix, iy + 1), d = cell(ix + 1, iy + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float tileFbm(float x, float y, int period, uint32_t seed, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    // Each octave doubles the frequency and the period together, so the sum still tiles. Three
    // octaves weigh 0.5, 0.25 and 0.125, and dividing by their sum, 0.875, returns the result to
    // 0..1. At least one octave is needed, or the division is 0 by 0.
    for (int o = 0; o < octaves; ++o) {
        sum += tileNoise(x, y, period, seed + uint32_t(o) * 101u) * amp;
        norm += amp;
        amp *= 0.5f;
        x *= 2;
        y *= 2;
        period *= 2;
    }
    return sum / norm;
}

} // namespace zv::app
