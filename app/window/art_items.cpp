// Art of bullets, coins, pickups, hearts, explosions and the generic shape for unknown names.
#include "app/window/art_bank.h"
#include "app/window/art_canvas.h"

#include <algorithm>
#include <cmath>

namespace zv::app {
namespace {

constexpr float kPi = 3.14159265f;
constexpr Rgba rgb(int r, int g, int b) { return Rgba{float(r) / 255, float(g) / 255, float(b) / 255, 1}; }

// A soft round glow fading from `c` at the centre to nothing at radius r.
void glow(ArtCanvas& c, float cx, float cy, float rx, float ry, Rgba col) {
    c.ellipse(cx, cy, rx, ry, [=](float x, float y) {
        float dx = (x - cx) / rx, dy = (y - cy) / ry;
        float d = std::sqrt(dx * dx + dy * dy);
        // The falloff is squared, so halfway out the glow has a quarter of its alpha and it meets
        // the edge without a visible rim.
        return withAlpha(col, col.a * std::clamp(1 - d, 0.0f, 1.0f) * std::clamp(1 - d, 0.0f, 1.0f));
    });
}

// Builds a fill that runs from `inner` at the centre to `outer` at distance r and stays `outer`
// beyond it. Everything is captured by value, so the returned shader does not depend on the
// caller's variables.
ArtCanvas::Shader radial(float cx, float cy, float r, Rgba inner, Rgba outer) {
    return [=](float x, float y) {
        float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r;
        return mix(inner, outer, std::clamp(d, 0.0f, 1.0f));
    };
}

// --- bullets: canvases 32 x 64, pointing up ---

void paintFireBullet(ArtCanvas& c, int, int) {
    // Painted first, because later shapes blend on top; after the body it would tint it.
    glow(c, 16, 34, 16, 30, Rgba{1, 0.45f, 0.05f, 0.7f});
    // The gradient is centred low in the body at y = 40 with radius 20, so the tip, 38 units away,
    // is fully the outer orange while the lower part glows pale.
    c.polygon({{16, 2}, {24, 28}, {25, 42}, {16, 58}, {7, 42}, {8, 28}},
              radial(16, 40, 20, rgb(255, 250, 200), rgb(255, 90, 10)));
    c.ellipse(16, 40, 4, 8, rgb(255, 255, 230));
}

void paintArrowBullet(ArtCanvas& c, int, int) {
    glow(c, 16, 30, 15, 30, Rgba{0.2f, 0.8f, 1, 0.6f});
    // Head and shaft are one outline of seven points, symmetric about x = 16. The two fins further
    // down mirror each other about the same line.
    c.polygon({{16, 2}, {27, 22}, {19, 20}, {19, 60}, {13, 60}, {13, 20}, {5, 22}}, rgb(120, 230, 255));
    c.polygon({{16, 6}, {22, 18}, {16, 16}, {10, 18}}, rgb(240, 255, 255));
    c.polygon({{13, 48}, {5, 60}, {13, 56}}, rgb(60, 160, 230));
    c.polygon({{19, 48}, {27, 60}, {19, 56}}, rgb(60, 160, 230));
}

void paintDiamondBullet(ArtCanvas& c, int, int) {
    glow(c, 16, 32, 16, 30, Rgba{1, 0.3f, 0.9f, 0.6f});
    c.polygon({{16, 4}, {28, 26}, {16, 60}, {4, 26}}, rgb(230, 60, 200));
    // This light facet covers the upper right and the next, dark one the lower left; the other two
    // quarters keep the base colour, which gives the cut-stone look.
    c.polygon({{16, 4}, {28, 26}, {16, 26}}, rgb(255, 170, 240));
    c.polygon({{16, 26}, {4, 26}, {16, 60}}, rgb(150, 20, 130));
    c.polygon({{16, 10}, {20, 24}, {12, 24}}, Rgba{1, 1, 1, 0.8f});
}

// Enemy rounds: orbs (32 x 32), slugs (32 x 48) and tracers (32 x 64), each kind in its colour
// with a dark rim, so a round reads over the brightest map and never as one of the player's own
// (orange, cyan and magenta, with a glow and no rim). The high-contrast palette paints every enemy
// round yellow on a thick black rim and the player's shots a pale sky blue on a black rim: a pair
// that stays apart for every kind of colour blindness, and each reads on every map, the bright
// fill on the dark ones and the rim on the light ones.
enum class RoundShape { Orb, Slug, Tracer };

const Rgba kEnemyBulletColours[5] = {rgb(255, 60, 60), rgb(255, 220, 30), rgb(70, 255, 110),
                                     rgb(255, 255, 255), rgb(200, 255, 0)};
constexpr Rgba kEnemyRim = rgb(30, 8, 40);
constexpr Rgba kContrastEnemy = rgb(240, 228, 66);
constexpr Rgba kContrastRim = rgb(0, 0, 0);
constexpr Rgba kContrastPlayer = rgb(150, 235, 255);

// Shape, colour and palette are template arguments because a table entry holds a plain function
// pointer, which cannot carry them; each combination becomes its own painter. The variant and
// frame are ignored.
template <RoundShape Shape, int Colour, bool Contrast> void paintEnemyRound(ArtCanvas& c, int, int) {
    const Rgba col = Contrast ? kContrastEnemy : kEnemyBulletColours[Colour];
    const Rgba rim = Contrast ? kContrastRim : kEnemyRim;
    const float rimWidth = Contrast ? 4.0f : 2.5f;
    // `cy` is half the canvas height, 16 of 32 for an orb, and the lines below set 24 of 48 for a
    // slug and 32 of 64 for a tracer. The sizes in `itemArt` must match the shape, or the round
    // sits off centre.
    float cy = 16, rx = 8, ry = 8;
    if (Shape == RoundShape::Slug) cy = 24, ry = 14;
    if (Shape == RoundShape::Tracer) cy = 32, rx = 6, ry = 20;
    // The glow fills the canvas from the centre to its edges. The high-contrast round has none,
    // which leaves its black rim as the outer edge.
    if (!Contrast) glow(c, 16, cy, 16, cy, withAlpha(col, 0.55f));
    // The rim is a larger ellipse under the body, so only its outer 2.5 or 4 units stay visible.
    c.ellipse(16, cy, rx + rimWidth, ry + rimWidth, rim);
    // The highlight sits a little left of and above the middle: for a tracer at y = 32 - 20 * 0.3
    // = 26. Taking the longer radius spreads the fade over the full length.
    c.ellipse(16, cy, rx, ry, radial(15, cy - ry * 0.3f, std::max(rx, ry), rgb(255, 255, 255), col));
}

/// The player's three shots in the high-contrast palette: the usual shapes in pale blue, white at
/// the heart, on a black rim. A deeper blue would sink into the sea.
void paintContrastShot(ArtCanvas& c, int shape, int) {
    static const std::vector<Pt> shapes[3] = {
        {{16, 2}, {24, 28}, {25, 42}, {16, 58}, {7, 42}, {8, 28}},
        {{16, 2}, {27, 22}, {19, 20}, {19, 60}, {13, 60}, {13, 20}, {5, 22}},
        {{16, 4}, {28, 26}, {16, 60}, {4, 26}}};
    // A little smaller than the usual shot, so that a rim of one width all round fits the canvas.
    std::vector<Pt> body;
    for (const Pt& p : shapes[std::clamp(shape, 0, 2)])
        body.push_back({16 + (p.x - 16) * 0.85f, 32 + (p.y - 32) * 0.9f});
    constexpr float rimWidth = 3;
    for (int k = 0; k < 16; ++k) {
        const float a = float(k) * kPi / 8;
        std::vector<Pt> rim;
        for (const Pt& p : body) rim.push_back({p.x + rimWidth * std::cos(a), p.y + rimWidth * std::sin(a)});
        c.polygon(rim, kContrastRim);
    }
    c.polygon(body, radial(16, 30, 22, rgb(255, 255, 255), kContrastPlayer));
    c.ellipse(16, 30, 4, 9, rgb(255, 255, 255));
}

// --- coins and pickups: 64 x 64 ---

void paintCoin(ArtCanvas& c, int, int) {
    // A dark disc 2 units lower peeks out below the coin and reads as its thickness.
    c.ellipse(32, 34, 28, 28, rgb(150, 95, 10));
    c.ellipse(32, 32, 28, 28, radial(24, 22, 36, rgb(255, 240, 140), rgb(220, 150, 20)));
    // The disc of radius 21 is covered by the next one of radius 19, leaving a groove 2 units
    // wide.
    c.ellipse(32, 32, 21, 21, rgb(200, 130, 15));
    c.ellipse(32, 32, 19, 19, radial(26, 24, 28, rgb(255, 230, 110), rgb(230, 160, 30)));
    // a five-pointed star embossed in the middle
    std::vector<Pt> star;
    // Ten points, 36 degrees apart, alternate between the outer radius 14 and the inner radius 6.
    // Starting at -90 degrees puts the first tip at the top, since y points down.
    for (int i = 0; i < 10; ++i) {
        float r = i % 2 ? 6.0f : 14.0f, a = -kPi / 2 + float(i) * kPi / 5;
        star.push_back({32 + r * std::cos(a), 33 + r * std::sin(a)});
    }
    c.polygon(star, rgb(255, 250, 200));
    c.ellipse(22, 18, 6, 3, Rgba{1, 1, 1, 0.6f});
}

// A glassy bubble that pickups float in, tinted `tint`.
void bubble(ArtCanvas& c, Rgba tint) {
    // Callers paint the bubble first and their symbol after it; the other way round, the nearly
    // opaque body would cover the symbol.
    glow(c, 32, 32, 32, 32, withAlpha(tint, 0.6f));
    // The tint is lightened near the upper left and darkened towards the rim, which makes the disc
    // look round. The smaller disc after it darkens the inside and leaves a brighter ring 4 units
    // wide.
    c.ellipse(32, 32, 27, 27,
              radial(26, 24, 34, withAlpha(shade(tint, 1.5f), 0.95f), withAlpha(shade(tint, 0.55f), 0.95f)));
    c.ellipse(32, 32, 23, 23, withAlpha(shade(tint, 0.7f), 0.5f));
    c.ellipse(24, 20, 8, 5, Rgba{1, 1, 1, 0.35f});
}

// Two round lobes and a triangle, all sized by `s`: the heart reaches 1.05 s to each side, 0.75 s
// up and 1.1 s down from (cx, cy). The parts overlap, so `col` should be opaque; a translucent
// colour would show the overlaps darker.
void heartShape(ArtCanvas& c, float cx, float cy, float s, Rgba col) {
    c.ellipse(cx - s * 0.5f, cy - s * 0.2f, s * 0.55f, s * 0.55f, col);
    c.ellipse(cx + s * 0.5f, cy - s * 0.2f, s * 0.55f, s * 0.55f, col);
    c.polygon({{cx - s * 1.03f, cy - s * 0.05f}, {cx + s * 1.03f, cy - s * 0.05f}, {cx, cy + s * 1.1f}}, col);
}

void paintHeart(ArtCanvas& c, int, int) {
    // A larger, darker heart set 2 units lower serves as rim and shadow for the bright one.
    heartShape(c, 32, 30, 24, rgb(120, 10, 20));
    heartShape(c, 32, 28, 22, rgb(235, 40, 60));
    c.ellipse(22, 20, 6, 4, Rgba{1, 1, 1, 0.6f});
}

void paintLivePickup(ArtCanvas& c, int, int) {
    bubble(c, rgb(60, 200, 90));
    // At a size of 13 the heart reaches about 14 units to each side, well inside the bubble's
    // radius of 27.
    heartShape(c, 32, 30, 13, rgb(255, 60, 80));
    c.ellipse(26, 25, 3, 2, Rgba{1, 1, 1, 0.7f});
}

// The weapon-upgrade pickups: an orange badge with a rising arrow and one pip per step (1-6).
void paintUpgrade(ArtCanvas& c, int pips, int) {
    // The clamp keeps the row drawable for any number in the name: 0 or a negative shows one pip,
    // 9 shows six.
    int level = std::clamp(pips, 1, 6);
    bubble(c, rgb(255, 160, 30));
    c.polygon({{32, 12}, {46, 28}, {38, 28}, {38, 42}, {26, 42}, {26, 28}, {18, 28}}, rgb(255, 250, 220));
    for (int i = 0; i < level; ++i) {
        // Spaces the pips 7 units apart and centres the row on x = 32: three pips land at 25, 32
        // and 39, a single one at 32.
        float x = 32 + (float(i) - float(level - 1) / 2) * 7;
        c.ellipse(x, 50, 2.6f, 2.6f, rgb(255, 255, 255));
    }
}

void paintLookPickup(ArtCanvas& c, int variant, int) {
    static const Rgba tints[3] = {rgb(255, 90, 30), rgb(40, 160, 255), rgb(220, 50, 200)};
    bubble(c, tints[std::clamp(variant, 0, 2)]);
    // The bullet painters use fixed coordinates on a 32 x 64 canvas, so the shot is painted on one
    // of its own and then copied into the bubble at half size.
    ArtCanvas inner(32, 64);
    if (variant == 0)
        paintFireBullet(inner, 0, 0);
    else if (variant == 1)
        paintArrowBullet(inner, 0, 0);
    else
        paintDiamondBullet(inner, 0, 0);
    std::vector<uint8_t> px = inner.rgba8();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint8_t* p = &px[size_t(y * 32 + x) * 4];
            // Columns 0..31 land on 24..39 and rows 0..63 on 16..47, which centres the shot in the
            // bubble. Empty source pixels are skipped.
            if (p[3]) c.blend(16 + x / 2 + 8, 16 + y / 2, rgb(p[0], p[1], p[2]), float(p[3]) / 255);
        }
}
// An entry that is not numbered is looked up with variant 0, so these three wrappers supply the
// variant that selects the shot.
void paintFirePickup(ArtCanvas& c, int, int f) { paintLookPickup(c, 0, f); }
void paintArrowPickup(ArtCanvas& c, int, int f) { paintLookPickup(c, 1, f); }
void paintDiamondPickup(ArtCanvas& c, int, int f) { paintLookPickup(c, 2, f); }

// "pickup_fireNN" raises the weapon to level NN (2..7): one pip per step above the first.
void paintFireUpgrade(ArtCanvas& c, int toLevel, int f) { paintUpgrade(c, toLevel - 1, f); }

// A pause sign and other small button icons: white on transparent, 64 x 64.
void paintPauseIcon(ArtCanvas& c, int, int) {
    // The bars span 18..28 and 36..46, mirror images about the middle at x = 32.
    c.rect(18, 14, 10, 36, rgb(255, 255, 255));
    c.rect(36, 14, 10, 36, rgb(255, 255, 255));
}

void paintPlayIcon(ArtCanvas& c, int, int) { c.polygon({{20, 12}, {52, 32}, {20, 52}}, rgb(255, 255, 255)); }

void paintHomeIcon(ArtCanvas& c, int, int) {
    c.polygon({{32, 8}, {58, 32}, {50, 32}, {50, 56}, {14, 56}, {14, 32}, {6, 32}}, rgb(255, 255, 255));
    // Painting never lowers a pixel's alpha, so the door is a dark patch over the white wall and
    // not a hole through it. The dark details in the settings and lock icons work the same way.
    c.rect(27, 40, 10, 16, Rgba{0, 0, 0, 0.55f});
}

void paintRestartIcon(ArtCanvas& c, int, int) {
    // An arc made of 28 short strokes. Each covers 0.2 radians but starts only 0.19 after the
    // last, so they overlap and leave no gaps on the outside of the curve. The arc runs from 0.5
    // to about 5.83 radians, which leaves the opening on the right.
    for (int i = 0; i < 28; ++i) {
        float a0 = 0.5f + float(i) * 0.19f, a1 = a0 + 0.2f;
        c.line({32 + 20 * std::cos(a0), 32 + 20 * std::sin(a0)},
               {32 + 20 * std::cos(a1), 32 + 20 * std::sin(a1)}, 7, rgb(255, 255, 255));
    }
    // The arrow head sits at the upper right, over the end of the arc near (50, 23).
    c.polygon({{44, 4}, {58, 20}, {40, 22}}, rgb(255, 255, 255));
}

void paintBackIcon(ArtCanvas& c, int, int) {
    c.polygon({{8, 32}, {30, 10}, {30, 24}, {56, 24}, {56, 40}, {30, 40}, {30, 54}}, rgb(255, 255, 255));
}

void paintCloseIcon(ArtCanvas& c, int, int) {
    c.line({14, 14}, {50, 50}, 9, rgb(255, 255, 255));
    c.line({50, 14}, {14, 50}, 9, rgb(255, 255, 255));
}

void paintSettingsIcon(ArtCanvas& c, int, int) {
    // Eight strokes 45 degrees apart form the teeth. They begin at radius 14, under the disc of
    // radius 19 painted next, so only the part from 19 to 27 shows and no seam appears at the
    // root.
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * kPi / 4;
        c.line({32 + 14 * std::cos(a), 32 + 14 * std::sin(a)}, {32 + 27 * std::cos(a), 32 + 27 * std::sin(a)},
               9, rgb(255, 255, 255));
    }
    c.ellipse(32, 32, 19, 19, rgb(255, 255, 255));
    c.ellipse(32, 32, 8, 8, Rgba{0, 0, 0, 0.6f});
}

void paintTrophyIcon(ArtCanvas& c, int, int) {
    const Rgba gold = rgb(255, 210, 60);
    c.polygon({{16, 8}, {48, 8}, {46, 26}, {38, 36}, {26, 36}, {18, 26}}, gold);
    // The handles end on the cup's side corners at (16, 26) and (48, 26), and the stem and base
    // below start exactly where the part above them stops.
    c.line({10, 12}, {16, 26}, 4, gold);
    c.line({54, 12}, {48, 26}, 4, gold);
    c.rect(28, 36, 8, 10, gold);
    c.rect(18, 46, 28, 8, gold);
}

void paintShareIcon(ArtCanvas& c, int, int) {
    const Rgba w = rgb(255, 255, 255);
    // The strokes run between the centres of the discs painted after them, which hide their square
    // ends.
    c.line({18, 32}, {46, 16}, 5, w);
    c.line({18, 32}, {46, 48}, 5, w);
    c.ellipse(18, 32, 8, 8, w);
    c.ellipse(46, 16, 8, 8, w);
    c.ellipse(46, 48, 8, 8, w);
}

void paintCartIcon(ArtCanvas& c, int, int) {
    const Rgba w = rgb(255, 255, 255);
    c.line({6, 12}, {16, 12}, 5, w);
    c.polygon({{14, 18}, {58, 18}, {52, 40}, {20, 40}}, w);
    // The wheels are centred 10 units below the basket's lower edge, so with a radius of 5 they
    // stay clear of it.
    c.ellipse(24, 50, 5, 5, w);
    c.ellipse(48, 50, 5, 5, w);
}

void paintLockIcon(ArtCanvas& c, int, int) {
    const Rgba w = rgb(255, 255, 255);
    for (int i = 0; i <= 20; ++i) {
        // Angles from pi upwards pass over the top, because y points down; this makes the upper
        // half circle of the shackle.
        float a0 = kPi + float(i) * kPi / 20, a1 = a0 + kPi / 20;
        c.line({32 + 13 * std::cos(a0), 28 + 13 * std::sin(a0)},
               {32 + 13 * std::cos(a1), 28 + 13 * std::sin(a1)}, 6, w);
    }
    // The two short legs carry the shackle from y = 28 to 32, below the body's top edge at 30, so
    // the parts join without a gap.
    c.line({19, 28}, {19, 32}, 6, w);
    c.line({45, 28}, {45, 32}, 6, w);
    c.polygon({{12, 30}, {52, 30}, {52, 58}, {12, 58}}, w);
    c.ellipse(32, 42, 4, 4, Rgba{0, 0, 0, 0.6f});
    c.rect(30, 42, 4, 9, Rgba{0, 0, 0, 0.6f});
}

void paintVolumeIcon(ArtCanvas& c, int, int) {
    const Rgba w = rgb(255, 255, 255);
    c.polygon({{8, 24}, {20, 24}, {34, 10}, {34, 54}, {20, 40}, {8, 40}}, w);
    // Two sound waves of radius 10 and 18 share a centre at (38, 32), right of the speaker. Each
    // is 12 strokes from -0.72 to 0.73 radians, and a stroke is 0.01 longer than the step so
    // neighbours overlap.
    for (float r : {10.f, 18.f})
        for (int i = -6; i < 6; ++i) {
            float a0 = float(i) * 0.12f, a1 = a0 + 0.13f;
            c.line({34 + r * std::cos(a0) + 4, 32 + r * std::sin(a0)},
                   {34 + r * std::cos(a1) + 4, 32 + r * std::sin(a1)}, 4, w);
        }
}

void paintStarIcon(ArtCanvas& c, int, int) {
    std::vector<Pt> star;
    for (int i = 0; i < 10; ++i) {
        // Built like the coin's star but larger. The centre is at y = 34 because a star reaches
        // further up than down: 27 units up to its tip, about 22 down to its feet, so it spans
        // roughly 7 to 56.
        float r = i % 2 ? 11.0f : 27.0f, a = -kPi / 2 + float(i) * kPi / 5;
        star.push_back({32 + r * std::cos(a), 34 + r * std::sin(a)});
    }
    c.polygon(star, rgb(255, 215, 60));
}

void paintGem(ArtCanvas& c, int, int) {
    c.polygon({{14, 22}, {22, 10}, {42, 10}, {50, 22}, {32, 56}}, rgb(40, 200, 240));
    // The darker lower part and the light top facet are painted over the full outline, so the
    // outline's own colour remains only in the two upper corners.
    c.polygon({{14, 22}, {50, 22}, {32, 56}}, rgb(20, 140, 210));
    c.polygon({{22, 10}, {32, 22}, {42, 10}}, rgb(170, 240, 255));
}

// --- explosions: 10 frames on 128 x 128; a fireball that swells, then smoke that thins out ---

void paintExplosion(ArtCanvas& c, int variant, int frame) {
    // Runs from 0 on the first frame to 1 on the tenth. The divisor is the frame count in
    // `itemArt` minus one and has to change along with it.
    float t = float(frame) / 9.0f;
    // The square root makes the blast swell fast and then slow down: radius 16 at frame 0, about
    // 31 at frame 1 and 62 at frame 9, just inside the canvas's half width of 64.
    float r = 16 + 46 * std::sqrt(t);
    // Depends on the variant but not on the frame, so each number has its own pattern and that
    // pattern holds still while the blast grows.
    uint32_t seed = uint32_t(variant * 31 + 7);
    float fade = 1 - t;
    // smoke
    c.ellipse(64, 64, r, r, [=](float x, float y) {
        float n = tileFbm(x / 16, y / 16, 8, seed, 3);
        float d = std::sqrt((x - 64) * (x - 64) + (y - 64) * (y - 64)) / r;
        // Three factors: a soft edge that is solid up to about 0.55 of the radius, a density of
        // 0.35 to 1 taken from the noise, and a fade. The fade holds at 1 until `t` passes 0.375,
        // then drops to 0, so the last frame has no smoke left.
        float a = std::clamp((1 - d) * 2.2f, 0.0f, 1.0f) * (0.35f + 0.65f * n) * std::min(1.0f, fade * 1.6f);
        return Rgba{0.25f, 0.22f, 0.2f, a};
    });
    // fire, shrinking away in the second half
    float fr = r * std::clamp(1.2f - t * 1.1f, 0.0f, 1.0f);
    // The fire's share of the radius stays at 1 until `t` is about 0.18 and then falls steadily to
    // 0.1, so the last frame keeps a core of about 6 units.
    if (fr > 1)
        c.ellipse(64, 64, fr, fr, [=](float x, float y) {
            float n = tileFbm(x / 12, y / 12, 12, seed + 5, 3);
            float d = std::sqrt((x - 64) * (x - 64) + (y - 64) * (y - 64)) / fr;
            Rgba hot = mix(rgb(255, 255, 210), rgb(255, 150, 20), std::clamp(d * 1.3f, 0.0f, 1.0f));
            // The inner colours run from pale yellow to orange; this step pulls them to dark red
            // towards the edge, and by up to half everywhere as `t` grows, so the fire cools with
            // time.
            Rgba col = mix(hot, rgb(200, 40, 10), std::clamp(d * d + t * 0.5f, 0.0f, 1.0f));
            // The noise scales the edge falloff, so the outline is ragged: bright spots stay solid
            // closer to the rim than dark ones.
            return withAlpha(col, std::clamp((1 - d) * 3 * (0.5f + n), 0.0f, 1.0f));
        });
    // sparks
    for (int i = 0; i < 10; ++i) {
        // The third argument gives the speed its own hash, independent of the angle. Neither
        // depends on the frame, so a spark keeps its direction and relative speed through the
        // animation.
        float a = hash01(uint32_t(i), seed) * 2 * kPi, sp = 0.6f + hash01(uint32_t(i), seed, 1) * 0.6f;
        // Sparks fly at 0.66 to 1.32 times the blast radius. Late ones can leave the canvas, where
        // they are clipped.
        float d = r * sp * 1.1f;
        c.ellipse(64 + std::cos(a) * d, 64 + std::sin(a) * d, 2.5f, 2.5f, Rgba{1, 0.85f, 0.4f, fade});
    }
}

// --- the shape drawn for any name without art of its own: a striped, outlined tile ---

void paintGeneric(ArtCanvas& c, int, int) {
    c.polygon({{4, 8}, {8, 4}, {56, 4}, {60, 8}, {60, 56}, {56, 60}, {8, 60}, {4, 56}}, rgb(30, 30, 40));
    // The stripes are diagonal: x + y is cut into bands of 8 and odd bands are pink, even ones
    // yellow. The dark shape underneath stays visible as an outline about 3 units wide.
    c.polygon({{7, 10}, {10, 7}, {54, 7}, {57, 10}, {57, 54}, {54, 57}, {10, 57}, {7, 54}},
              [](float x, float y) { return int((x + y) / 8) % 2 ? rgb(255, 0, 200) : rgb(255, 220, 0); });
    c.ellipse(32, 32, 12, 12, rgb(255, 255, 255));
}

} // namespace

// Each entry's size must match the coordinates its painter uses. Exact names win over numbered
// prefixes, and "explosion" gives the same picture as "explosion_0". Several names share one
// painter. The "generic" entry has to stay, because `generic()` in the bank relies on finding it.
std::vector<ArtEntry> itemArt() {
    return {
        {"bullet_fire", false, 32, 64, 1, paintFireBullet},
        {"bullet_arrow", false, 32, 64, 1, paintArrowBullet},
        {"bullet_diamond", false, 32, 64, 1, paintDiamondBullet},
        {"bullet_beginner", false, 32, 48, 1, paintEnemyRound<RoundShape::Slug, 0, false>},
        {"hc_bullet_beginner", false, 32, 48, 1, paintEnemyRound<RoundShape::Slug, 0, true>},
        {"bullet_fighter", false, 32, 64, 1, paintEnemyRound<RoundShape::Tracer, 1, false>},
        {"hc_bullet_fighter", false, 32, 64, 1, paintEnemyRound<RoundShape::Tracer, 1, true>},
        {"bullet_helicopter", false, 32, 32, 1, paintEnemyRound<RoundShape::Orb, 2, false>},
        {"hc_bullet_helicopter", false, 32, 32, 1, paintEnemyRound<RoundShape::Orb, 2, true>},
        {"bullet_c130", false, 32, 48, 1, paintEnemyRound<RoundShape::Slug, 3, false>},
        {"hc_bullet_c130", false, 32, 48, 1, paintEnemyRound<RoundShape::Slug, 3, true>},
        {"bullet_heli", false, 32, 32, 1, paintEnemyRound<RoundShape::Orb, 2, false>},
        {"hc_bullet_heli", false, 32, 32, 1, paintEnemyRound<RoundShape::Orb, 2, true>},
        {"bullet_ring", false, 32, 32, 1, paintEnemyRound<RoundShape::Orb, 4, false>},
        {"hc_bullet_ring", false, 32, 32, 1, paintEnemyRound<RoundShape::Orb, 4, true>},
        {"bullet_enemy_beginner", false, 32, 48, 1, paintEnemyRound<RoundShape::Slug, 0, false>},
        {"hc_bullet_enemy_beginner", false, 32, 48, 1, paintEnemyRound<RoundShape::Slug, 0, true>},
        {"bullet_enemy_fighter", false, 32, 64, 1, paintEnemyRound<RoundShape::Tracer, 1, false>},
        {"hc_bullet_enemy_fighter", false, 32, 64, 1, paintEnemyRound<RoundShape::Tracer, 1, true>},
        {"bullet_enemy_helicopter", false, 32, 32, 1, paintEnemyRound<RoundShape::Orb, 2, false>},
        {"hc_bullet_enemy_helicopter", false, 32, 32, 1, paintEnemyRound<RoundShape::Orb, 2, true>},
        {"bullet_enemy_c130", false, 32, 48, 1, paintEnemyRound<RoundShape::Slug, 3, false>},
        {"hc_bullet_enemy_c130", false, 32, 48, 1, paintEnemyRound<RoundShape::Slug, 3, true>},
        {"bullet_enemy_ring", false, 32, 32, 1, paintEnemyRound<RoundShape::Orb, 4, false>},
        {"hc_bullet_enemy_ring", false, 32, 32, 1, paintEnemyRound<RoundShape::Orb, 4, true>},
        {"bullet_enemy", false, 32, 48, 1, paintEnemyRound<RoundShape::Slug, 0, false>},
        {"hc_bullet_enemy", false, 32, 48, 1, paintEnemyRound<RoundShape::Slug, 0, true>},
        {"hc_bullet_fire", false, 32, 64, 1, [](ArtCanvas& c, int, int f) { paintContrastShot(c, 0, f); }},
        {"hc_bullet_arrow", false, 32, 64, 1, [](ArtCanvas& c, int, int f) { paintContrastShot(c, 1, f); }},
        {"hc_bullet_diamond", false, 32, 64, 1, [](ArtCanvas& c, int, int f) { paintContrastShot(c, 2, f); }},
        {"icon_pause", false, 64, 64, 1, paintPauseIcon},
        {"icon_play", false, 64, 64, 1, paintPlayIcon},
        {"icon_home", false, 64, 64, 1, paintHomeIcon},
        {"icon_restart", false, 64, 64, 1, paintRestartIcon},
        {"icon_back", false, 64, 64, 1, paintBackIcon},
        {"icon_close", false, 64, 64, 1, paintCloseIcon},
        {"icon_cross", false, 64, 64, 1, paintCloseIcon},
        {"icon_settings", false, 64, 64, 1, paintSettingsIcon},
        {"icon_leaderboard", false, 64, 64, 1, paintTrophyIcon},
        {"icon_trophy", false, 64, 64, 1, paintTrophyIcon},
        {"icon_share", false, 64, 64, 1, paintShareIcon},
        {"icon_shop", false, 64, 64, 1, paintCartIcon},
        {"icon_lock", false, 64, 64, 1, paintLockIcon},
        {"lock", false, 64, 64, 1, paintLockIcon},
        {"icon_volume", false, 64, 64, 1, paintVolumeIcon},
        {"icon_star", false, 64, 64, 1, paintStarIcon},
        {"icon_rate", false, 64, 64, 1, paintStarIcon},
        {"icon_coin", false, 64, 64, 1, paintCoin},
        {"icon_gem", false, 64, 64, 1, paintGem},
        {"coin", false, 64, 64, 1, paintCoin},
        {"heart", false, 64, 64, 1, paintHeart},
        {"gem", false, 64, 64, 1, paintGem},
        {"pickup_live", false, 64, 64, 1, paintLivePickup},
        {"pickup_fire", true, 64, 64, 1, paintFireUpgrade},
        {"pickup_upgrade_", true, 64, 64, 1, paintUpgrade},
        {"pickup_bullet_fire", false, 64, 64, 1, paintFirePickup},
        {"pickup_bullet_arrow", false, 64, 64, 1, paintArrowPickup},
        {"pickup_bullet_diamond", false, 64, 64, 1, paintDiamondPickup},
        {"explosion_", true, 128, 128, 10, paintExplosion},
        {"explosion", false, 128, 128, 10, paintExplosion},
        {"generic", false, 64, 64, 1, paintGeneric},
    };
}

} // namespace zv::app
