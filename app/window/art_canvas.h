#pragma once
// A small RGBA painter for the art generated at start-up: anti-aliased polygons, ellipses and
// strokes with flat or shaded fills. Coordinates are in units, origin top left, y down; a unit is
// a pixel unless `place` says otherwise (the icons paint the game's art larger and inset).

#include <cstdint>
#include <functional>
#include <vector>

namespace zv::app {

/// A straight-alpha colour with channels 0..1.
struct Rgba {
    float r = 1, g = 1, b = 1, a = 1;
};

/// Mixes `a` and `b`: t = 0 gives `a`, t = 1 gives `b`.
Rgba mix(Rgba a, Rgba b, float t);
/// `c` scaled towards black (k < 1) or white (k > 1).
Rgba shade(Rgba c, float k);
/// The colour with another alpha.
Rgba withAlpha(Rgba c, float a);

struct Pt {
    float x = 0, y = 0;
};

/// A filled shape as painted, in the canvas's pixels, for drawing the same picture as vectors
/// (the SVG icon). A shaded fill is kept as colours sampled evenly from `from` to `to`.
struct ArtShape {
    std::vector<Pt> outline; ///< a polygon's points; empty for an ellipse
    Pt centre, radius;       ///< an ellipse's
    Pt from, to;             ///< the line the colours were sampled along
    std::vector<Rgba> colours;
};

/// An RGBA picture that shapes are painted onto, over what is already there.
class ArtCanvas {
public:
    ArtCanvas(int width, int height);
    int width() const { return w_; }
    int height() const { return h_; }
    /// From now on a point (x, y) in units lands on the pixel (x * scale + origin.x, y * scale + origin.y).
    void place(float scale, Pt origin = {});

    /// A fill: the colour at a pixel centre (gradients, noise); a flat fill returns one colour.
    using Shader = std::function<Rgba(float x, float y)>;

    /// Fills a closed polygon (even-odd rule), anti-aliased by 4x4 supersampling.
    void polygon(const std::vector<Pt>& points, Rgba colour);
    void polygon(const std::vector<Pt>& points, const Shader& shader);
    /// Fills the polygon mirrored about the vertical line x = `axis` as well.
    void mirrored(const std::vector<Pt>& halfOutline, float axis, Rgba colour);
    /// Fills an ellipse centred on (cx, cy).
    void ellipse(float cx, float cy, float rx, float ry, Rgba colour);
    void ellipse(float cx, float cy, float rx, float ry, const Shader& shader);
    /// A straight stroke of width `w` with square ends.
    void line(Pt a, Pt b, float w, Rgba colour);
    /// An axis-aligned rectangle.
    void rect(float x, float y, float w, float h, Rgba colour);
    /// Blends `colour` over one pixel (in pixels, not units) with `coverage` 0..1 (wraps around
    /// the edges when `wrap`).
    void blend(int x, int y, Rgba colour, float coverage);
    /// Sets every pixel from `shader` (backgrounds).
    void fill(const Shader& shader);
    /// Wrap-around drawing for tileable textures: shapes crossing an edge reappear on the other side.
    bool wrap = false;
    /// When set, every polygon and ellipse is also written here as it is painted.
    std::vector<ArtShape>* shapes = nullptr;

    /// Turns the picture upside down (art drawn nose up, used nose down).
    void flipVertical();

    /// Pixels as 8-bit RGBA rows from the top (straight alpha).
    std::vector<uint8_t> rgba8() const;

private:
    void coverageFill(float minX, float minY, float maxX, float maxY,
                      const std::function<bool(float, float)>& inside, const Shader& shader);
    void keep(ArtShape shape, float minX, float minY, float maxX, float maxY, const Shader& shader);
    int w_, h_;
    float scale_ = 1;
    Pt origin_;
    std::vector<Rgba> px_;
};

/// Smooth value noise that tiles with period `period` (in lattice cells) in both axes; 0..1.
float tileNoise(float x, float y, int period, uint32_t seed);
/// Several octaves of `tileNoise`; 0..1.
float tileFbm(float x, float y, int period, uint32_t seed, int octaves);
/// A hash of integers to 0..1.
float hash01(uint32_t a, uint32_t b = 0, uint32_t c = 0);

} // namespace zv::app
