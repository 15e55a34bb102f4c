// zelvora-icon: writes the game's icon (art_icon.h) for the desktop, a PNG for each size asked for
// and a scalable SVG of the same shapes:
//   zelvora-icon OUT_DIR ICON_NAME SIZE...
//   -> OUT_DIR/hicolor/SIZExSIZE/apps/ICON_NAME.png, OUT_DIR/hicolor/scalable/apps/ICON_NAME.svg
#include "app/window/art_icon.h"

#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zv::app::ArtShape;
using zv::app::Pt;
using zv::app::Rgba;

/// The largest icon size written: hicolor's largest.
constexpr int kMaxSize = 1024;

// Writes 8-bit RGBA rows from the top down. `rgba` has to hold width * height * 4 bytes, with no
// padding between rows.
bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this `setjmp`, which then returns nonzero, so
    // `ok` turns false and the writing is skipped. Both structs are tested first because
    // `png_jmpbuf` needs a valid one.
    bool ok = png && info && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // The casts widen the product before it can overflow an int. At width 48, row 2 starts at
        // byte 384.
        for (int y = 0; y < height; ++y) png_write_row(png, rgba.data() + size_t(y) * size_t(width) * 4);
        png_write_end(png, nullptr);
    }
    // Reached on success and on failure alike, so it passes null for a struct that was never
    // created.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing comes first so that the file is closed even when `ok` is false, and so that errors
    // in the last buffered bytes count.
    return std::fclose(file) == 0 && ok;
}

// Rounds to two decimals and drops what is not needed: 12.5 gives "12.5" and -0.001 gives "0". The
// decimal point stops the zero stripping, so 100 becomes "100" and not "1".
std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", double(v));
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Clamping keeps each channel at two hex digits; 0.5 becomes 127.5, rounds to 128 and prints as
// 80. Alpha is left to `opacity`.
std::string colour(Rgba c) {
    auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    return buf;
}

// An opaque colour gets no attribute, as SVG's default is 1. Otherwise the text starts with a
// space, ready to follow another attribute.
std::string opacity(const char* attribute, float a) {
    return a >= 1 ? std::string() : std::string(" ") + attribute + "=\"" + number(std::max(a, 0.0f)) + "\"";
}

// One shape as SVG; a shaded fill becomes a linear gradient, defined in `defs`.
std::string svgShape(const ArtShape& s, int& gradients, std::string& defs) {
    std::string fill;
    if (s.colours.size() == 1) {
        fill = "fill=\"" + colour(s.colours[0]) + "\"" + opacity("fill-opacity", s.colours[0].a);
    } else {
        // The counter is shared by all shapes of the icon, so each gradient id is unique in the
        // document.
        const std::string id = "g" + std::to_string(gradients++);
        defs += "<linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" +
                number(s.from.x) + "\" y1=\"" + number(s.from.y) + "\" x2=\"" + number(s.to.x) + "\" y2=\"" +
                number(s.to.y) + "\">";
        // Stops are spread evenly: three colours land at 0, 0.5 and 1. One colour is handled
        // above, so the divisor is at least 1 here.
        for (size_t i = 0; i < s.colours.size(); ++i)
            defs += "<stop offset=\"" + number(float(i) / float(s.colours.size() - 1)) + "\" stop-color=\"" +
                    colour(s.colours[i]) + "\"" + opacity("stop-opacity", s.colours[i].a) + "/>";
        defs += "</linearGradient>\n";
        fill = "fill=\"url(#" + id + ")\"";
    }
    // A shape without outline points is an ellipse given by its centre and radii.
    if (s.outline.empty())
        return "<ellipse cx=\"" + number(s.centre.x) + "\" cy=\"" + number(s.centre.y) + "\" rx=\"" +
               number(s.radius.x) + "\" ry=\"" + number(s.radius.y) + "\" " + fill + "/>\n";
    std::string d;
    // The first point moves the pen and the others draw lines, as in "M0 0 L10 0 L10 5"; the Z
    // below closes the figure.
    for (const Pt& p : s.outline) d += (d.empty() ? "M" : " L") + number(p.x) + " " + number(p.y);
    return "<path d=\"" + d + " Z\" fill-rule=\"evenodd\" " + fill + "/>\n";
}

std::string svgIcon(const std::vector<ArtShape>& shapes) {
    std::string defs, body;
    int gradients = 0;
    // This loop fills `defs` as well as `body`, so it has to finish before the document is put
    // together.
    for (const ArtShape& s : shapes) body += svgShape(s, gradients, defs);
    const std::string size = std::to_string(zv::app::iconUnits);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           size + "\" height=\"" + size + "\" viewBox=\"0 0 " + size + " " + size + "\">\n<defs>\n" + defs +
           "</defs>\n" + body + "</svg>\n";
}

} // namespace

// Exits with 2 for bad arguments, 1 for a file that cannot be written and 0 otherwise. Sizes are
// all parsed before any output, so a bad one leaves nothing half done.
int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) {
        const std::string_view text = argv[i];
        int size = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
        // Parsing stops at the first character that is no digit, so the `end` test is what refuses
        // "48px"; `ec` catches empty text and overflow.
        if (ec != std::errc() || end != text.data() + text.size() || size < 1 || size > kMaxSize) {
            std::fprintf(stderr, "zelvora-icon: a size is a number of pixels, 1 to %d, not \"%s\"\n",
                         kMaxSize, argv[i]);
            return 2;
        }
        sizes.push_back(size);
    }
    // Two arguments are enough: without sizes only the SVG is written.
    if (argc < 3) {
        std::fprintf(stderr, "usage: zelvora-icon OUT_DIR ICON_NAME SIZE...\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::path(argv[1]) / "hicolor";
    const std::string name = argv[2];
    std::error_code ec;
    for (int size : sizes) {
        const std::filesystem::path dir = out / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        // With an error code the call does not throw; a folder that could not be made shows up as
        // a failure to open the file in it.
        std::filesystem::create_directories(dir, ec);
        const zv::app::ArtImage icon = zv::app::iconImage(size);
        const std::string file = (dir / (name + ".png")).string();
        if (!writeRgbaPng(file, size, size, icon.rgba)) {
            std::fprintf(stderr, "zelvora-icon: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    const std::filesystem::path dir = out / "scalable" / "apps";
    std::filesystem::create_directories(dir, ec);
    const std::string file = (dir / (name + ".svg")).string();
    std::ofstream svg(file, std::ios::trunc);
    svg << svgIcon(zv::app::iconShapes());
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // covers them all.
    if (!svg.flush()) {
        std::fprintf(stderr, "zelvora-icon: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}
