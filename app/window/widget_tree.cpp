/*
 * Walks the world's object tree depth first and appends a placed rectangle for each widget it
 * meets. A shift is passed down by value, so children move with the followed widget above them
 * while sibling branches stay unaffected.
 */
#include "app/window/widget_tree.h"

#include "app/window/screen_layout.h"
#include "platform/object.h"
#include "platform/world.h"

namespace zv::app {
namespace {

// The sprite-drawn object that a widget hangs under, when no widget lies between them.
const GameObject* followedObject(const GameObject& o) {
    for (const GameObject* p = o.transform().parent(); p; p = p->transform().parent()) {
        // Checked before the sprite, so an object carrying both counts as a widget.
        if (p->get<Widget>()) return nullptr;
        if (p->get<SpriteRenderer>()) return p;
    }
    return nullptr;
}

void visit(const World& world, const GameObject& o, Vec2 shift, bool following,
           std::vector<PlacedWidget>& out) {
    // Returning here skips the children too.
    if (!o.activeInHierarchy() || o.isBeingDestroyed()) return;
    for (const auto& c : o.components()) {
        auto* w = dynamic_cast<Widget*>(c.get());
        if (!w) continue;
        Rect r = w->canvasRect();
        if (!following) {
            if (followedObject(o)) {
                Vec3 p = o.transform().position();
                Vec2 centre = ScreenLayout{}.worldToCanvas(Vec2{p.x, p.y}, world.camera()) + w->offset;
                Vec2 corner{centre.x - w->pivot.x * w->size.x, centre.y - w->pivot.y * w->size.y};
                // With pivot (0.5, 0.5), size 40x10 and centre (100, 200), the corner is (80,
                // 195); a canvas rectangle at (30, 5) gives shift (50, 190).
                shift = corner - Vec2{r.x, r.y};
                following = true;
            }
        }
        r.x += shift.x;
        r.y += shift.y;
        out.push_back(PlacedWidget{w, r, following});
    }
    for (const GameObject* child : o.transform().children()) visit(world, *child, shift, following, out);
}

} // namespace

void collectWidgets(const World& world, std::vector<PlacedWidget>& out) {
    out.clear();
    for (const GameObject* root : world.roots()) visit(world, *root, Vec2{0, 0}, false, out);
}

} // namespace zv::app
