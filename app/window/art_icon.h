#pragma once
// The game's icon: the player's plane on a tile of sky, painted by the plane's own art. The
// desktop's icons (zelvora-icon) and the window's are this picture.

#include "app/window/art_bank.h"
#include "app/window/art_canvas.h"

#include <vector>

namespace zv::app {

/// The icon painted `size` x `size` pixels.
ArtImage iconImage(int size);
/// The icon's shapes as painted on its own 128 x 128 canvas, in paint order (the vector icon).
std::vector<ArtShape> iconShapes();
/// The side of the icon's own canvas.
inline constexpr int iconUnits = 128;

} // namespace zv::app
