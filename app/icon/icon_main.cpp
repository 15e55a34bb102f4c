// zelvora-icon: the desktop icon, the player's plane on a tile of sky, painted by the game's own
// art code. Writes the hicolor PNG sizes and a scalable SVG of the same shapes:
//   zelvora-icon OUT_DIR ICON_NAME  ->  OUT_DIR/hicolor/NxN/apps/ICON_NAME.png, .../scalable/apps/ICON_NAME.svg
#include "app/window/art_bank.h"
#include "app/window/art_canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using zv::app::ArtCanvas;
using zv::app::ArtShape;
using zv::app::Pt;
using zv::app::Rgba;

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
/// The icon's own units: the plane's canvas, 128 x 128.
constexpr float kUnits = 128;
/// The plane's share of the tile and where its canvas starts, in units.
constexpr float kPlaneScale = 0.8f;
constexpr float kPlaneInset = kUnits * (1 - kPlaneScale) / 2;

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

// Paints the icon onto `canvas` at `pixelsPerUnit`; with `tile` and `plane` set, keeps its shapes.
void paintIcon(ArtCanvas& canvas, float pixelsPerUnit, std::vector<ArtShape>* tile,
               std::vector<ArtShape>* plane) {
    canvas.place(pixelsPerUnit);
    canvas.shapes = tile;
    paintTile(canvas);
    canvas.place(pixelsPerUnit * kPlaneScale, Pt{kPlaneInset * pixelsPerUnit, kPlaneInset * pixelsPerUnit});
    canvas.shapes = plane;
    zv::app::paintArt("player_plane", canvas);
    canvas.shapes = nullptr;
}

bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, rgba.data() + size_t(y) * size_t(width) * 4);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(file) == 0 && ok;
}

std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", double(v));
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string colour(Rgba c) {
    auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    return buf;
}

std::string opacity(const char* attribute, float a) {
    return a >= 1 ? std::string() : std::string(" ") + attribute + "=\"" + number(std::max(a, 0.0f)) + "\"";
}

// One shape as SVG; a shaded fill becomes a linear gradient, defined in `defs`.
std::string svgShape(const ArtShape& s, int& gradients, std::string& defs) {
    std::string fill;
    if (s.colours.size() == 1) {
        fill = "fill=\"" + colour(s.colours[0]) + "\"" + opacity("fill-opacity", s.colours[0].a);
    } else {
        const std::string id = "g" + std::to_string(gradients++);
        defs += "<linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" + number(s.from.x) +
                "\" y1=\"" + number(s.from.y) + "\" x2=\"" + number(s.to.x) + "\" y2=\"" + number(s.to.y) +
                "\">";
        for (size_t i = 0; i < s.colours.size(); ++i)
            defs += "<stop offset=\"" + number(float(i) / float(s.colours.size() - 1)) + "\" stop-color=\"" +
                    colour(s.colours[i]) + "\"" + opacity("stop-opacity", s.colours[i].a) + "/>";
        defs += "</linearGradient>\n";
        fill = "fill=\"url(#" + id + ")\"";
    }
    if (s.outline.empty())
        return "<ellipse cx=\"" + number(s.centre.x) + "\" cy=\"" + number(s.centre.y) + "\" rx=\"" +
               number(s.radius.x) + "\" ry=\"" + number(s.radius.y) + "\" " + fill + "/>\n";
    std::string d;
    for (const Pt& p : s.outline) d += (d.empty() ? "M" : " L") + number(p.x) + " " + number(p.y);
    return "<path d=\"" + d + " Z\" fill-rule=\"evenodd\" " + fill + "/>\n";
}

std::string svgIcon(const std::vector<ArtShape>& tile, const std::vector<ArtShape>& plane) {
    std::string defs, body;
    int gradients = 0;
    for (const ArtShape& s : tile) body += svgShape(s, gradients, defs);
    body += "<g transform=\"translate(" + number(kPlaneInset) + " " + number(kPlaneInset) + ") scale(" +
            number(kPlaneScale) + ")\">\n";
    for (const ArtShape& s : plane) body += svgShape(s, gradients, defs);
    body += "</g>\n";
    const std::string size = number(kUnits);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           size + "\" height=\"" + size + "\" viewBox=\"0 0 " + size + " " + size + "\">\n<defs>\n" + defs +
           "</defs>\n" + body + "</svg>\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelvora-icon OUT_DIR ICON_NAME\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::path(argv[1]) / "hicolor";
    const std::string name = argv[2];
    std::error_code ec;
    for (int size : kSizes) {
        const std::filesystem::path dir = out / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::filesystem::create_directories(dir, ec);
        ArtCanvas canvas(size, size);
        paintIcon(canvas, float(size) / kUnits, nullptr, nullptr);
        const std::string file = (dir / (name + ".png")).string();
        if (!writeRgbaPng(file, size, size, canvas.rgba8())) {
            std::fprintf(stderr, "zelvora-icon: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    std::vector<ArtShape> tile, plane;
    ArtCanvas outline(1, 1);
    paintIcon(outline, 1.0f / kUnits, &tile, &plane);
    const std::filesystem::path dir = out / "scalable" / "apps";
    std::filesystem::create_directories(dir, ec);
    const std::string file = (dir / (name + ".svg")).string();
    std::ofstream svg(file, std::ios::trunc);
    svg << svgIcon(tile, plane);
    if (!svg.flush()) {
        std::fprintf(stderr, "zelvora-icon: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}
