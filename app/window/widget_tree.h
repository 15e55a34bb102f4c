#pragma once
// The widgets of a world in drawing order, with the rectangle each one covers. Shared by the
// renderer (what to draw where) and the window's widget input (what a press hits), so both agree.
//
// A widget under a sprite-drawn object (an enemy's health bar) follows that object: its rectangle
// is centred on the object's screen position plus `offset`, with the widget's own size.

#include "platform/math.h"
#include "platform/widgets.h"

#include <vector>

namespace zv {
class World;
}

namespace zv::app {

struct PlacedWidget {
    Widget* widget = nullptr;
    Rect rect; ///< on the canvas, origin bottom left
    bool followsObject = false;
};

/// Every widget on an active scene object, parents before children, roots in creation order;
/// the later a widget comes, the more on top it is drawn. `out` is cleared first.
void collectWidgets(const World& world, std::vector<PlacedWidget>& out);

} // namespace zv::app
