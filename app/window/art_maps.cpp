// The backgrounds: one repeating 512 x 512 texture per map, seen from above. Every feature wraps
// round the edges so that the texture tiles without a seam while it scrolls.
#include "app/window/art_bank.h"
#include "app/window/art_canvas.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zv::app {
namespace {

// Keep this a multiple of 256: a smaller size makes kScale 0, which empties the scatters and
// leaves the noise without cells. Literal coordinates, such as the islands' and the river's, do
// not follow it.
constexpr int kSize = 512;
constexpr int kScale = kSize / 256; ///< the painters were laid out on 256 pixels
constexpr Rgba rgb(int r, int g, int b) { return Rgba{float(r) / 255, float(g) / 255, float(b) / 255, 1}; }

// Noise over the whole texture, `cells` lattice cells across, tiling with the texture.
float noiseAt(float x, float y, int cells, uint32_t seed, int octaves = 4) {
    // Scaling the cells with the texture keeps the grain the same in pixels: 4 cells become 8
    // across 512, or 64 pixels each. The same whole number is handed to tileFbm as the period, so
    // the right edge meets the left.
    cells *= kScale;
    return tileFbm(x / kSize * float(cells), y / kSize * float(cells), cells, seed, octaves);
}

// Scatters `count` features at hashed spots; `place` paints one at (x, y) with a 0..1 random `r`.
template <class F> void scatter(int count, uint32_t seed, F place) {
    // The count grows with the area, so density stays as laid out: 14 asked for gives 56. The
    // hashes depend on index and seed alone, so a map comes out the same each time it is painted.
    count *= kScale * kScale;
    for (int i = 0; i < count; ++i)
        place(hash01(uint32_t(i), seed) * kSize, hash01(uint32_t(i), seed, 1) * kSize,
              hash01(uint32_t(i), seed, 2));
}

void paintSea(ArtCanvas& c) {
    c.fill([](float x, float y) {
        float n = noiseAt(x, y, 4, 11);
        float ripple = noiseAt(x, y, 16, 12, 2);
        Rgba deep = rgb(10, 60, 120), shallow = rgb(30, 130, 190);
        Rgba col = mix(deep, shallow, n);
        // Foam starts from nothing at the threshold and strengthens with the noise: a ripple of
        // 0.78 mixes in 0.22 of the pale colour.
        if (ripple > 0.68f) col = mix(col, rgb(200, 235, 255), (ripple - 0.68f) * 2.2f);
        return col;
    });
    // a few islands with sandy shores
    for (auto [ix, iy, r] :
         {std::array<float, 3>{90, 120, 24}, {380, 330, 15}, {300, 60, 9}, {140, 420, 11}, {450, 470, 7}}) {
        // Paint order builds the island from outside in: shallows, then sand, then grass. The
        // grass takes 5 off the height, so a radius of 5 or less would leave it none.
        c.ellipse(ix, iy, r + 7, r + 5, withAlpha(rgb(150, 220, 230), 0.6f));
        c.ellipse(ix, iy, r + 2, r, rgb(230, 210, 150));
        c.ellipse(ix + 1, iy - 1, r - 3, r - 5, [=](float x, float y) {
            return mix(rgb(40, 120, 50), rgb(80, 160, 60), noiseAt(x, y, 16, 13, 2));
        });
    }
}

void paintDesert(ArtCanvas& c) {
    c.fill([](float x, float y) {
        float n = noiseAt(x, y, 4, 21);
        // Twelve dune bands run down the texture, about 43 pixels apart. The count has to stay
        // whole for the top to meet the bottom; the noise only bends the bands, and it tiles by
        // itself.
        float dune = std::sin((y / kSize * 6 * kScale + n * 1.6f) * 6.2831853f);
        Rgba col = mix(rgb(210, 170, 100), rgb(240, 205, 140), n);
        col = shade(col, 1 + 0.12f * dune);
        return col;
    });
    scatter(14, 22, [&](float x, float y, float r) {
        c.ellipse(x + 2, y + 2, 4 + r * 5, 3 + r * 4, withAlpha(rgb(120, 90, 50), 0.5f));
        c.ellipse(x, y, 4 + r * 5, 3 + r * 4, rgb(150, 110, 70));
    });
    scatter(8, 23, [&](float x, float y, float) { // cacti
        c.rect(x - 2, y - 8, 4, 16, rgb(60, 120, 60));
        c.rect(x - 7, y - 3, 14, 3, rgb(60, 120, 60));
    });
}

void paintForest(ArtCanvas& c) {
    // meadow with a winding river
    c.fill([](float x, float y) {
        float n = noiseAt(x, y, 8, 31);
        Rgba col = mix(rgb(30, 80, 35), rgb(60, 120, 50), n);
        // The river's centre swings between x 156 and 356 in one full sine period, so it leaves
        // the bottom where it enters the top. It stays far from the side edges, so this plain
        // distance needs no wrapping.
        float river = std::abs(x - 256 - 100 * std::sin(y / kSize * 6.2831853f));
        if (river < 10)
            col = mix(rgb(40, 110, 160), rgb(70, 150, 190), noiseAt(x, y, 16, 32, 2));
        else if (river < 13)
            col = rgb(120, 100, 60);
        return col;
    });
    scatter(90, 33, [&](float x, float y, float r) {
        // This must match the river formula in the fill above, or trees would stand in the water.
        // A spot within 20 pixels of the centre is dropped rather than moved, so fewer than the
        // 360 tried are drawn.
        float river = std::abs(x - 256 - 100 * std::sin(y / kSize * 6.2831853f));
        if (river < 20) return;
        float s = 6 + r * 6;
        c.ellipse(x + 3, y + 3, s, s, withAlpha(rgb(10, 30, 10), 0.5f));
        c.ellipse(x, y, s, s, mix(rgb(20, 70, 25), rgb(50, 120, 40), r));
        c.ellipse(x - s * 0.3f, y - s * 0.3f, s * 0.5f, s * 0.5f, withAlpha(rgb(110, 170, 70), 0.6f));
    });
}

void paintSnow(ArtCanvas& c) {
    c.fill([](float x, float y) {
        float n = noiseAt(x, y, 4, 41);
        Rgba col = mix(rgb(200, 215, 235), rgb(245, 250, 255), n);
        // Noise passes through 0.5 along thin winding contours, so keeping only values within
        // 0.012 of it draws lines instead of patches.
        float crack = std::abs(noiseAt(x, y, 8, 42, 3) - 0.5f);
        if (crack < 0.012f) col = mix(col, rgb(140, 170, 200), 0.7f);
        return col;
    });
    scatter(40, 43, [&](float x, float y, float r) {
        float s = 5 + r * 5;
        c.ellipse(x + 4, y + 4, s, s * 0.8f, withAlpha(rgb(120, 140, 170), 0.45f));
        std::vector<Pt> star;
        // Sixteen points 22.5 degrees apart alternate between the full radius and 0.45 of it,
        // giving a star of eight tips.
        for (int i = 0; i < 16; ++i) {
            float rr = i % 2 ? s * 0.45f : s, a = float(i) * 3.14159265f / 8;
            star.push_back({x + rr * std::cos(a), y + rr * std::sin(a)});
        }
        c.polygon(star, rgb(30, 80, 60));
        c.ellipse(x, y, s * 0.35f, s * 0.35f, rgb(235, 245, 255));
    });
}

void paintNightCity(ArtCanvas& c) {
    c.fill([](float x, float y) { return mix(rgb(18, 20, 32), rgb(28, 30, 46), noiseAt(x, y, 8, 51, 2)); });
    // roads every 64 pixels with lamp dots; the blocks between them straddle the texture's edges
    for (int i = 0; i < 4 * kScale; ++i) {
        // Each road covers 27 to 37 of its 64 pixels, with its lamps on the centre line at 32.
        // Along the road the lamps fall at 8, 24, 40 and 56, clear of the crossings, so a road
        // drawn later does not cover them.
        float p = float(i) * 64 + 27;
        c.rect(p, 0, 10, kSize, rgb(40, 40, 48));
        c.rect(0, p, kSize, 10, rgb(40, 40, 48));
        for (int j = 0; j < 16 * kScale; ++j) {
            c.ellipse(p + 5, float(j) * 16 + 8, 1.6f, 1.6f, rgb(255, 210, 120));
            c.ellipse(float(j) * 16 + 8, p + 5, 1.6f, 1.6f, rgb(255, 210, 120));
        }
    }
    // blocks of buildings with lit windows
    for (int bx = 0; bx < 4 * kScale; ++bx)
        for (int by = 0; by < 4 * kScale; ++by)
            for (int k = 0; k < 4; ++k) {
                float x = float(bx) * 64 + 13 + float(k % 2) * 25,
                      y = float(by) * 64 + 13 + float(k / 2) * 25;
                // Unique for each building while by * 4 + k stays below 64; with 8 rows it reaches
                // 31. Every random choice for the building hangs on it.
                uint32_t id = uint32_t(bx * 64 + by * 4 + k);
                // Sets how many windows are lit: the test below passes for 0.33 to 0.55 of them.
                // Its hash adds 60 to wy so that being lit does not decide the lamp's colour.
                float h = 0.6f + hash01(id, 52) * 0.4f;
                Rgba roof = mix(rgb(40, 44, 60), rgb(70, 72, 90), hash01(id, 53));
                c.rect(x + 3, y + 3, 21, 21, rgb(8, 8, 14));
                c.rect(x, y, 21, 21, roof);
                for (int wy = 0; wy < 4; ++wy)
                    for (int wx = 0; wx < 4; ++wx)
                        if (hash01(id, uint32_t(wx), uint32_t(wy + 60)) < h * 0.55f)
                            c.rect(x + 2 + float(wx) * 5, y + 2 + float(wy) * 5, 3, 3,
                                   hash01(id, uint32_t(wx), uint32_t(wy)) < 0.5f ? rgb(255, 220, 120)
                                                                                 : rgb(140, 200, 255));
            }
}

void paintVolcanic(ArtCanvas& c) {
    c.fill([](float x, float y) {
        float n = noiseAt(x, y, 4, 61);
        Rgba col = mix(rgb(30, 22, 20), rgb(70, 50, 40), n);
        float crack = std::abs(noiseAt(x, y, 4, 62, 4) - 0.5f);
        if (crack < 0.03f) {
            // Heat runs from 1 at the middle of a crack to 0 at its rim. At a distance of 0.015 it
            // is 0.5: the lava colour is a quarter of the way to yellow and covers 0.7 of the
            // rock.
            float heat = 1 - crack / 0.03f;
            col = mix(col, mix(rgb(200, 40, 0), rgb(255, 220, 80), heat * heat), std::min(1.0f, heat * 1.4f));
        } else if (crack < 0.05f) {
            // The glow on the rock beside a crack fades from 0.6 at 0.03 to nothing at 0.05.
            col = mix(col, rgb(120, 30, 10), (0.05f - crack) / 0.02f * 0.6f);
        }
        return col;
    });
    scatter(6, 63, [&](float x, float y, float r) { // lava pools
        float s = 8 + r * 8;
        c.ellipse(x, y, s + 4, s + 3, rgb(90, 30, 10));
        c.ellipse(x, y, s, s * 0.8f, [=](float px, float py) {
            return mix(rgb(255, 230, 90), rgb(230, 70, 0), noiseAt(px, py, 32, 64, 2));
        });
    });
}

using MapPainter = void (*)(ArtCanvas&);
// The order is the map's number, so moving an entry changes which picture a variant shows. If
// artMapCount outgrows this list, the remaining places are null and calling one crashes.
constexpr MapPainter kMaps[artMapCount] = {paintSea,  paintDesert,    paintForest,
                                           paintSnow, paintNightCity, paintVolcanic};

void paintMap(ArtCanvas& c, int variant, int) {
    c.wrap = true;
    // The second remainder brings negative variants into range: -1 picks the last map. Wrapping is
    // switched on beforehand because the painters place features across the edges.
    kMaps[((variant % artMapCount) + artMapCount) % artMapCount](c);
}

} // namespace

// The three names share one painter, so the variant alone picks the map. The sizes must stay
// kSize, the period over which the painters repeat.
std::vector<ArtEntry> mapArt() {
    return {
        {"map_", true, kSize, kSize, 1, paintMap},
        {"background_level", false, kSize, kSize, 1, paintMap},
        {"background", false, kSize, kSize, 1, paintMap},
    };
}

} // namespace zv::app
