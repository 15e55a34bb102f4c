// zelvora-contact-sheet <out.png>: every picture the game names, painted and laid out eight to a
// row on a checkerboard, for a person to look at.
#include "app/window/art_bank.h"
#include "app/window/art_names.h"
#include "platform/png.h"

#include <cstdio>
#include <set>
#include <string>

using namespace zv;
using namespace zv::app;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelvora-contact-sheet <out.png>\n");
        return 2;
    }
    const std::set<std::string> names = namedArt();
    // Adding 7, one less than cols, rounds up so a part-filled last row still gets space: 9 names
    // give 2 rows. Change both together.
    const int cell = 96, cols = 8, rows = int(names.size() + 7) / cols;
    RgbImage sheet;
    sheet.resize(cols * cell, rows * cell);
    int n = 0;
    for (const std::string& name : names) {
        const ArtImage& img = artImage(name, name == "explosion" ? 2 : 0);
        // Cells fill left to right, then down: n = 9 lands in column 1, row 1, at pixel (96, 96).
        int ox = (n % cols) * cell, oy = (n / cols) * cell;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                // Nearest-pixel sampling scales each axis separately, so a picture that isn't
                // square is stretched to fill its cell.
                const uint8_t* p =
                    &img.rgba[size_t((y * img.height / cell) * img.width + x * img.width / cell) * 4];
                uint8_t* d = &sheet.pixels[size_t((oy + y) * sheet.width + ox + x) * 3];
                int bg = ((x / 8 + y / 8) % 2) ? 60 : 90;
                // The two weights sum to 255, so the result fits a byte: colour 200 at alpha 128
                // over 90 gives 145.
                for (int c = 0; c < 3; ++c) d[c] = uint8_t((p[c] * p[3] + bg * (255 - p[3])) / 255);
            }
        ++n;
    }
    if (!writePng(sheet, argv[1])) {
        std::fprintf(stderr, "zelvora-contact-sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%d pictures in %s\n", n, argv[1]);
    return 0;
}
