// Aircraft art: the player's plane in a dozen colourways and the four enemy kinds. Every plane is
// painted nose up on its canvas; the level turns enemies 180 degrees to fly them nose down.
#include "app/window/art_bank.h"
#include "app/window/art_canvas.h"

#include <algorithm>
#include <cmath>

namespace zv::app {
namespace {

struct PlanePalette {
    Rgba body, accent, glass;
};

// Turns channels of 0 to 255 into the 0 to 1 floats of Rgba, fully opaque: 51 becomes 0.2.
// See-through colours are written as Rgba directly.
constexpr Rgba rgb(int r, int g, int b) { return Rgba{float(r) / 255, float(g) / 255, float(b) / 255, 1}; }

// The player's skins, in catalogue order.
const PlanePalette kSkins[artSkinCount] = {
    {rgb(210, 218, 228), rgb(30, 110, 220), rgb(90, 200, 255)},  // arctic blue
    {rgb(96, 110, 64), rgb(214, 190, 90), rgb(255, 200, 90)},    // field green
    {rgb(200, 40, 40), rgb(250, 220, 60), rgb(120, 220, 255)},   // racing red
    {rgb(40, 44, 58), rgb(255, 120, 20), rgb(255, 160, 60)},     // night hawk
    {rgb(230, 230, 236), rgb(220, 40, 90), rgb(130, 100, 255)},  // pearl
    {rgb(210, 180, 120), rgb(120, 70, 40), rgb(90, 200, 255)},   // desert
    {rgb(40, 120, 200), rgb(255, 255, 255), rgb(255, 230, 120)}, // sky
    {rgb(120, 40, 160), rgb(80, 240, 200), rgb(255, 120, 220)},  // violet
    {rgb(30, 150, 90), rgb(20, 40, 30), rgb(200, 255, 120)},     // jungle
    {rgb(250, 170, 30), rgb(30, 30, 30), rgb(120, 220, 255)},    // hornet
    {rgb(140, 150, 160), rgb(60, 200, 255), rgb(60, 255, 255)},  // steel
    {rgb(250, 250, 250), rgb(212, 175, 55), rgb(255, 215, 0)},   // gold
};

// Light from the upper left: the half of a part left of `axis` is lit, the right half shaded.
ArtCanvas::Shader litFrom(Rgba c, float axis, float halfWidth) {
    // The factor runs from 1.35 at the left edge through 1 on the axis to 0.7 at the right edge.
    // With axis 64 and half width 58, x 35 gives t = -0.5 and 1.175, while x 93 gives t = 0.5 and
    // 0.85. Beyond the half width the clamp holds the end values. The half width must not be 0, as
    // it divides.
    return [=](float x, float) {
        float t = std::clamp((x - axis) / halfWidth, -1.0f, 1.0f);
        return t < 0 ? shade(c, 1 - 0.35f * t) : shade(c, 1 - 0.3f * t);
    };
}

// Makes a whole outline from one half, whose points run from nose to tail. The other half is
// appended in reverse, so that the polygon goes round once without crossing itself. About axis 64,
// {122, 84} comes back as {6, 84}; a point on the axis appears twice in the same place.
std::vector<Pt> mirror(const std::vector<Pt>& half, float axis) {
    std::vector<Pt> full = half;
    for (auto it = half.rbegin(); it != half.rend(); ++it) full.push_back(Pt{2 * axis - it->x, it->y});
    return full;
}

void glassCanopy(ArtCanvas& c, float cx, float cy, float rx, float ry, Rgba glass) {
    c.ellipse(cx, cy, rx + 1.5f, ry + 1.5f, shade(glass, 0.3f));
    c.ellipse(cx, cy, rx, ry, [=](float x, float y) {
        // t is 0 towards the upper left, 0.5 in the middle and 1 towards the lower right, so the
        // glass fades in the same light as litFrom() gives the other parts.
        float t = std::clamp(((x - cx) / rx + (y - cy) / ry) * 0.5f + 0.5f, 0.0f, 1.0f);
        return mix(shade(glass, 1.6f), shade(glass, 0.55f), t);
    });
    c.ellipse(cx - rx * 0.35f, cy - ry * 0.4f, rx * 0.25f, ry * 0.3f, Rgba{1, 1, 1, 0.7f});
}

// A swept-wing jet on a 128 x 128 canvas; the player's plane.
void paintJet(ArtCanvas& c, const PlanePalette& p, bool exhaust) {
    const float ax = 64;
    Rgba dark = shade(p.body, 0.45f);
    // shadow outline first, then the parts
    auto wing = mirror({{64, 46}, {70, 46}, {122, 84}, {122, 92}, {70, 84}}, ax);
    auto tail = mirror({{64, 96}, {68, 96}, {96, 114}, {96, 121}, {66, 116}}, ax);
    auto body = mirror({{64, 2}, {69, 16}, {73, 38}, {74, 96}, {70, 114}, {64, 118}}, ax);
    // Later parts cover earlier ones: wings and tail go first, and the body then hides their roots
    // at the axis.
    c.polygon(wing, dark);
    c.polygon(wing, litFrom(p.body, ax, 58));
    c.polygon(mirror({{102, 70}, {122, 84}, {122, 92}, {104, 89}}, ax), p.accent);
    c.polygon(tail, litFrom(p.body, ax, 32));
    c.polygon(mirror({{84, 106}, {96, 114}, {96, 121}, {86, 119}}, ax), p.accent);
    // This dark body is up to 2 pixels larger than the lit one painted next; the strip left
    // showing is the outline.
    c.polygon(body, dark);
    c.polygon(mirror({{64, 4}, {68, 17}, {72, 38}, {72, 96}, {69, 112}, {64, 116}}, ax),
              litFrom(p.body, ax, 9));
    c.polygon(mirror({{64, 56}, {67, 56}, {67, 100}, {64, 104}}, ax), p.accent);
    // air intakes and gun pods
    c.rect(52, 52, 4, 14, shade(p.body, 0.3f));
    // A rect is placed by its left edge, so its width counts in the reflection: 128 - (52 + 4) =
    // 72 here, and 128 - (40 + 3) = 85 for the pods.
    c.rect(72, 52, 4, 14, shade(p.body, 0.3f));
    c.rect(40, 62, 3, 12, shade(p.accent, 0.6f));
    c.rect(85, 62, 3, 12, shade(p.accent, 0.6f));
    glassCanopy(c, ax, 34, 5, 12, p.glass);
    if (exhaust) {
        c.ellipse(ax, 120, 6, 6, Rgba{1, 0.55f, 0.1f, 0.6f});
        c.ellipse(ax, 119, 3.5f, 4, Rgba{1, 0.95f, 0.6f, 0.95f});
    }
}

void paintPlayer(ArtCanvas& c, int variant, int) {
    // In C++ the remainder keeps the sign of the variant, so one % could give a negative index.
    // With twelve skins, -1 becomes 11 and 12 becomes 0.
    int i = ((variant % artSkinCount) + artSkinCount) % artSkinCount;
    paintJet(c, kSkins[i], true);
}

// The small propeller planes of the beginner formations.
void paintBeginner(ArtCanvas& c, int variant, int) {
    static const PlanePalette kinds[3] = {{rgb(120, 130, 80), rgb(200, 60, 40), rgb(120, 200, 255)},
                                          {rgb(150, 120, 90), rgb(240, 200, 60), rgb(120, 200, 255)},
                                          {rgb(90, 100, 120), rgb(230, 90, 60), rgb(150, 220, 255)}};
    const PlanePalette& p = kinds[((variant % 3) + 3) % 3];
    const float ax = 64;
    Rgba dark = shade(p.body, 0.45f);
    auto wing = mirror({{64, 40}, {118, 44}, {124, 50}, {124, 60}, {118, 64}, {64, 66}}, ax);
    c.polygon(wing, dark);
    c.polygon(mirror({{64, 42}, {117, 46}, {122, 51}, {122, 59}, {117, 62}, {64, 64}}, ax),
              litFrom(p.body, ax, 60));
    // Ellipses do not go through mirror(), so the left marking is placed by hand at 128 - 100 =
    // 28. The smaller accent disc leaves a white ring 2.5 pixels wide.
    c.ellipse(100, 53, 7, 7, rgb(250, 250, 250));
    c.ellipse(100, 53, 4.5f, 4.5f, p.accent);
    c.ellipse(28, 53, 7, 7, rgb(250, 250, 250));
    c.ellipse(28, 53, 4.5f, 4.5f, p.accent);
    c.polygon(mirror({{64, 100}, {92, 106}, {94, 116}, {64, 116}}, ax), litFrom(p.body, ax, 30));
    c.polygon(mirror({{64, 14}, {71, 20}, {73, 44}, {69, 110}, {64, 122}}, ax), dark);
    c.polygon(mirror({{64, 16}, {70, 21}, {71, 44}, {67, 108}, {64, 119}}, ax), litFrom(p.body, ax, 8));
    c.rect(56, 14, 16, 6, p.accent);
    glassCanopy(c, ax, 48, 5, 8, p.glass);
    // spinning propeller: a pale disc and two blurred blades
    c.ellipse(ax, 11, 22, 3.5f, Rgba{0.9f, 0.9f, 0.9f, 0.35f});
    // The middle of this line, (64, 11), is also the centre of the disc and of the hub painted
    // over it; the three have to move together.
    c.line({46, 10}, {82, 12}, 2.5f, Rgba{0.15f, 0.15f, 0.15f, 0.8f});
    c.ellipse(ax, 11, 4, 4, rgb(60, 60, 60));
}

// The fighter: a dark delta-wing jet.
void paintFighter(ArtCanvas& c, int, int) {
    const PlanePalette p{rgb(70, 76, 88), rgb(200, 30, 40), rgb(255, 180, 60)};
    const float ax = 64;
    Rgba dark = shade(p.body, 0.4f);
    auto delta = mirror({{64, 20}, {72, 40}, {124, 100}, {124, 108}, {74, 104}}, ax);
    c.polygon(delta, dark);
    c.polygon(mirror({{64, 22}, {72, 42}, {122, 100}, {122, 106}, {74, 102}}, ax), litFrom(p.body, ax, 60));
    c.polygon(mirror({{100, 86}, {122, 100}, {122, 106}, {106, 104}}, ax), p.accent);
    c.polygon(mirror({{70, 96}, {86, 120}, {82, 124}, {68, 112}}, ax), litFrom(shade(p.body, 0.8f), ax, 20));
    c.polygon(mirror({{64, 2}, {70, 20}, {74, 60}, {74, 112}, {64, 122}}, ax), dark);
    c.polygon(mirror({{64, 4}, {69, 21}, {72, 60}, {72, 110}, {64, 119}}, ax), litFrom(p.body, ax, 9));
    c.polygon(mirror({{64, 70}, {66, 70}, {66, 108}, {64, 110}}, ax), p.accent);
    // gx is the middle of a gun, hence the 1.5 taken off for half its width. 36 and 92, like 48
    // and 80, add up to 128, which keeps the pairs symmetric.
    for (float gx : {36.f, 48.f, 80.f, 92.f}) c.rect(gx - 1.5f, 62, 3, 14, rgb(30, 30, 30));
    glassCanopy(c, ax, 34, 4.5f, 11, p.glass);
    c.ellipse(ax, 122, 5, 5, Rgba{1, 0.5f, 0.1f, 0.6f});
}

// The helicopter's body; its rotor is a sprite of its own that turns.
void paintHelicopter(ArtCanvas& c, int, int) {
    const Rgba body = rgb(60, 110, 70), dark = shade(body, 0.45f);
    const float ax = 64;
    // The boom starts at y 60, under the cabin ellipse that reaches down to 80, so the two join
    // without a gap.
    c.polygon(mirror({{64, 60}, {67, 60}, {67, 116}, {64, 118}}, ax), dark);
    c.polygon(mirror({{64, 104}, {84, 106}, {84, 112}, {64, 112}}, ax), litFrom(body, ax, 20));
    c.rect(82, 100, 4, 18, rgb(40, 40, 40)); // tail rotor, seen edge on
    c.ellipse(ax, 46, 22, 34, dark);
    c.ellipse(ax, 46, 20, 32, litFrom(body, ax, 20));
    c.rect(30, 40, 6, 20, shade(body, 0.6f)); // weapon pods
    c.rect(92, 40, 6, 20, shade(body, 0.6f));
    c.rect(28, 58, 72, 3, rgb(40, 40, 40));
    glassCanopy(c, ax, 24, 12, 12, rgb(120, 210, 255));
    c.ellipse(ax, 62, 8, 10, shade(body, 0.7f));
}

// Four rotor blades round a hub, blurred at the tips.
void paintRotor(ArtCanvas& c, int, int) {
    // The hub sits in the middle of the 128 canvas, so a turn about the picture's centre does not
    // make it wobble.
    const float cx = 64, cy = 64;
    c.ellipse(cx, cy, 62, 62, Rgba{0.85f, 0.85f, 0.85f, 0.12f});
    for (int i = 0; i < 4; ++i) {
        // Quarter turns starting at 0.3 radians, about 17 degrees, so that no blade lies along x
        // or y; the first tip ends near x 123.
        float a = float(i) * 3.14159265f / 2 + 0.3f;
        float dx = std::cos(a), dy = std::sin(a);
        c.line({cx, cy}, {cx + dx * 62, cy + dy * 62}, 7, Rgba{0.12f, 0.12f, 0.12f, 0.9f});
        c.line({cx + dx * 50, cy + dy * 50}, {cx + dx * 62, cy + dy * 62}, 7, Rgba{0.9f, 0.8f, 0.2f, 0.9f});
    }
    c.ellipse(cx, cy, 8, 8, rgb(50, 50, 50));
    c.ellipse(cx - 2, cy - 2, 3, 3, rgb(150, 150, 150));
}

// The C-130 transport: high straight wings with four propeller engines, 256 x 256.
void paintC130(ArtCanvas& c, int, int) {
    const Rgba body = rgb(150, 156, 150), dark = shade(body, 0.45f);
    const float ax = 128;
    c.polygon(mirror({{128, 70}, {248, 84}, {250, 96}, {128, 104}}, ax), dark);
    c.polygon(mirror({{128, 72}, {246, 86}, {248, 95}, {128, 102}}, ax), litFrom(body, ax, 120));
    // Each engine on the right is paired with its reflection: 2 * 128 - 172 = 84, and 44 for 212.
    // The housings start at y 60, ahead of the wing's front edge, which lies near y 75 at x 172,
    // so the propellers stand clear of the wing.
    for (float ex : {172.f, 212.f}) {
        for (float x : {ex, 2 * ax - ex}) {
            c.rect(x - 7, 60, 14, 40, shade(body, 0.7f));
            c.ellipse(x, 58, 22, 4, Rgba{0.9f, 0.9f, 0.9f, 0.35f});
            c.ellipse(x, 58, 5, 5, rgb(50, 50, 50));
        }
    }
    c.polygon(mirror({{128, 200}, {180, 212}, {182, 228}, {128, 226}}, ax), litFrom(body, ax, 54));
    // The fuselage follows the engines and the tailplane because it has to cover the roots of wing
    // and tail.
    c.polygon(mirror({{128, 8}, {142, 24}, {146, 60}, {144, 200}, {136, 240}, {128, 244}}, ax), dark);
    c.polygon(mirror({{128, 10}, {140, 25}, {143, 60}, {141, 200}, {134, 238}, {128, 241}}, ax),
              litFrom(body, ax, 15));
    c.rect(124, 110, 8, 90, shade(body, 0.8f));
    c.rect(118, 150, 20, 10, rgb(180, 40, 40));
    glassCanopy(c, ax, 26, 9, 9, rgb(120, 200, 255));
}

} // namespace

// Several names share a painter, so a change to paintPlayer() shows under all three player names.
// The sizes must fit the coordinates fixed in the painters: paintC130() draws out to x 250 and
// needs 256, while the others are laid out around 64 for a canvas of 128.
std::vector<ArtEntry> aircraftArt() {
    return {
        {"player_skin_", true, 128, 128, 1, paintPlayer},
        {"player_plane", false, 128, 128, 1, paintPlayer},
        {"player", false, 128, 128, 1, paintPlayer},
        {"enemy_beginner_", true, 128, 128, 1, paintBeginner},
        {"enemy_beginner", false, 128, 128, 1, paintBeginner},
        {"enemy_fighter", false, 128, 128, 1, paintFighter},
        {"enemy_helicopter_rotor", false, 128, 128, 1, paintRotor},
        {"helicopter_rotor", false, 128, 128, 1, paintRotor},
        {"enemy_helicopter", false, 128, 128, 1, paintHelicopter},
        {"enemy_c130", false, 256, 256, 1, paintC130},
    };
}

} // namespace zv::app
