// Art of the splash and the menus: the splash's sky and spinning box, the ring behind the menu
// title, and the icons of the menu's panel buttons.
#include "app/window/art_bank.h"
#include "app/window/art_canvas.h"

#include <algorithm>
#include <cmath>

namespace zv::app {
namespace {

constexpr float kPi = 3.14159265f;
constexpr Rgba rgb(int r, int g, int b) { return Rgba{float(r) / 255, float(g) / 255, float(b) / 255, 1}; }

// A night sky from deep blue at the top to dusk at the bottom, with a scatter of stars.
void paintSplashBackdrop(ArtCanvas& c, int, int) {
    const float h = float(c.height());
    c.fill(
        [h](float, float y) { return mix(rgb(6, 10, 30), rgb(52, 38, 78), std::clamp(y / h, 0.0f, 1.0f)); });
    for (uint32_t i = 0; i < 90; ++i) {
        float x = hash01(i, 11) * float(c.width()), y = hash01(i, 12) * h * 0.8f;
        float r = 0.6f + 1.4f * hash01(i, 13);
        c.ellipse(x, y, r, r, Rgba{1, 1, 1, 0.35f + 0.5f * hash01(i, 14)});
    }
}

// A plane's silhouette seen from above, nose up, centred on (cx, cy), `s` pixels from nose to tail.
void planeSilhouette(ArtCanvas& c, float cx, float cy, float s, Rgba colour) {
    auto p = [&](float x, float y) { return Pt{cx + x * s, cy + y * s}; };
    c.mirrored({p(0, -0.5f), p(0.06f, -0.4f), p(0.07f, -0.1f), p(0.5f, 0.08f), p(0.5f, 0.16f), p(0.07f, 0.1f),
                p(0.05f, 0.34f), p(0.2f, 0.44f), p(0.2f, 0.5f), p(0, 0.47f)},
               cx, colour);
}

// The splash's box: a rounded gold frame with a plane inside; it spins, so it reads at any angle.
void paintSplashBox(ArtCanvas& c, int, int) {
    const float n = float(c.width());
    const float m = n * 0.12f;
    c.polygon({{m, m}, {n - m, m}, {n - m, n - m}, {m, n - m}}, rgb(240, 180, 40));
    c.polygon({{m + 10, m + 10}, {n - m - 10, m + 10}, {n - m - 10, n - m - 10}, {m + 10, n - m - 10}},
              rgb(20, 30, 60));
    planeSilhouette(c, n / 2, n / 2, n * 0.55f, rgb(235, 240, 250));
}

// A dashed ring with four small stars, drawn faintly behind the menu's title.
void paintMenuRing(ArtCanvas& c, int, int) {
    const float n = float(c.width()), r = n * 0.44f;
    for (int i = 0; i < 36; i += 2) {
        float a0 = float(i) * kPi / 18, a1 = a0 + kPi / 18;
        c.line({n / 2 + r * std::cos(a0), n / 2 + r * std::sin(a0)},
               {n / 2 + r * std::cos(a1), n / 2 + r * std::sin(a1)}, n * 0.02f, Rgba{1, 0.85f, 0.35f, 0.55f});
    }
    for (int i = 0; i < 4; ++i) {
        float a = float(i) * kPi / 2 + kPi / 4;
        c.ellipse(n / 2 + r * std::cos(a), n / 2 + r * std::sin(a), n * 0.03f, n * 0.03f,
                  Rgba{1, 1, 1, 0.7f});
    }
}

void paintSkinsIcon(ArtCanvas& c, int, int) { planeSilhouette(c, 32, 32, 52, rgb(255, 255, 255)); }

// A folded map of three panels with a dotted route.
void paintMapsIcon(ArtCanvas& c, int, int) {
    c.polygon({{8, 14}, {24, 8}, {24, 52}, {8, 58}}, rgb(255, 255, 255));
    c.polygon({{24, 8}, {40, 14}, {40, 58}, {24, 52}}, rgb(205, 215, 230));
    c.polygon({{40, 14}, {56, 8}, {56, 52}, {40, 58}}, rgb(255, 255, 255));
    for (int i = 0; i < 5; ++i)
        c.ellipse(14 + float(i) * 9, 44 - float(i % 2) * 10 - float(i) * 3, 2.5f, 2.5f, rgb(220, 60, 50));
}

} // namespace

std::vector<ArtEntry> menuArt() {
    return {
        {"splash_backdrop", false, 270, 480, 1, paintSplashBackdrop},
        {"splash_box", false, 128, 128, 1, paintSplashBox},
        {"menu_ring", false, 256, 256, 1, paintMenuRing},
        {"icon_skins", false, 64, 64, 1, paintSkinsIcon},
        {"icon_maps", false, 64, 64, 1, paintMapsIcon},
    };
}

} // namespace zv::app
