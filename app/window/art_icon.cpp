#include "app/window/art_icon.h"

#include <cmath>

namespace zv::app {
namespace {

/// The plane's share of the tile, and where its canvas starts, in icon units.
constexpr float kPlaneScale = 0.8f;
constexpr float kPlaneInset = float(iconUnits) * (1 - kPlaneScale) / 2;

constexpr Rgba rgb(int r, int g, int b) { return Rgba{float(r) / 255, float(g) / 255, float(b) / 255, 1}; }

// A square with rounded corners, as a polygon.
std::vector<Pt> roundedSquare(float from, float to, float radius) {
    std::vector<Pt> points;
    const Pt corners[] = {{to - radius, from + radius},
                          {to - radius, to - radius},
                          {from + radius, to - radius},
                          {from + radius, from + radius}};
    constexpr int kSteps = 12;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i <= kSteps; ++i) {
            float a = (float(c) - 1 + float(i) / kSteps) * 3.14159265f / 2;
            points.push_back({corners[c].x + radius * std::cos(a), corners[c].y + radius * std::sin(a)});
        }
    return points;
}

// The sky tile behind the plane: light at the top, deep blue below, two soft clouds.
void paintTile(ArtCanvas& c) {
    const Rgba top = rgb(132, 204, 248), bottom = rgb(28, 92, 180);
    c.polygon(roundedSquare(2, 126, 26), shade(bottom, 0.6f));
    c.polygon(roundedSquare(4, 124, 24), [=](float, float y) { return mix(top, bottom, (y - 4) / 120); });
    c.ellipse(34, 92, 22, 9, Rgba{1, 1, 1, 0.35f});
    c.ellipse(98, 36, 18, 7, Rgba{1, 1, 1, 0.3f});
}

void paintIcon(ArtCanvas& canvas) {
    const float k = float(canvas.width()) / float(iconUnits);
    canvas.place(k);
    paintTile(canvas);
    canvas.place(k * kPlaneScale, Pt{kPlaneInset * k, kPlaneInset * k});
    paintArt("player_plane", canvas);
}

} // namespace

ArtImage iconImage(int size) {
    ArtCanvas canvas(size, size);
    paintIcon(canvas);
    return ArtImage{size, size, canvas.rgba8()};
}

std::vector<ArtShape> iconShapes() {
    std::vector<ArtShape> shapes;
    ArtCanvas canvas(iconUnits, iconUnits);
    canvas.shapes = &shapes;
    paintIcon(canvas);
    return shapes;
}

} // namespace zv::app
