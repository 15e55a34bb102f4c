#pragma once
// The game's pictures, painted by code the first time each is asked for (no image files).
// Names are the sprite and texture names the scenes use ("player_skin_3", "coin", "map_2"...);
// an unknown name gets a visible generic shape, never an error.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::app {

class ArtCanvas;

/// A painted picture: 8-bit straight-alpha RGBA rows from the top.
struct ArtImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

/// One entry of the art table: a name (or a name prefix followed by a number), the canvas size,
/// the frame count of animated art, and the painter. `variant` is the number after the prefix.
struct ArtEntry {
    const char* name;
    bool numbered;
    int width, height;
    int frames;
    void (*paint)(ArtCanvas& canvas, int variant, int frame);
};

/// The picture for `name` (frame `frame` of animated art), painted once and kept.
const ArtImage& artImage(std::string_view name, int frame = 0);
/// Paints `name` (frame `frame`) onto `canvas`, whose units are the pixels of the game's own
/// picture (`artImage`): a canvas of another scale gives the same picture larger or smaller.
void paintArt(std::string_view name, ArtCanvas& canvas, int frame = 0);
/// How many frames `name` has (1 for still pictures).
int artFrames(std::string_view name);
/// Whether `name` has art of its own (false: the generic shape is drawn).
bool artKnows(std::string_view name);
/// Seconds each frame of animated art shows.
inline constexpr float artFrameSeconds = 0.06f;

// The painters' tables, one per family (art_aircraft.cpp, art_items.cpp, art_maps.cpp, art_menus.cpp).
std::vector<ArtEntry> aircraftArt();
std::vector<ArtEntry> itemArt();
std::vector<ArtEntry> mapArt();
std::vector<ArtEntry> menuArt();

/// How many plane skins and maps the painters know.
inline constexpr int artSkinCount = 12;
inline constexpr int artMapCount = 6;

} // namespace zv::app

namespace zv::app {

/// `image` resampled to `width` x `height` (area average, so small copies stay smooth), mirrored
/// (`flipX`, `flipY`) and then turned clockwise by `quarterTurns` quarter turns; a quarter turn
/// swaps the result's width and height.
ArtImage fitArt(const ArtImage& image, int width, int height, bool flipX, bool flipY, int quarterTurns);

} // namespace zv::app
