#pragma once
// How a collider's world shape is worked out, inline for the world's shape table: the engine's own.

#include "platform/broadphase.h"
#include "platform/physics2d.h"

#include <algorithm>
#include <cmath>

namespace zv {

[[gnu::always_inline]] inline void Collider2D::shapeInto(BroadShape& s, const Transform& t,
                                                         bool circle) const {
    // A root's world pose is its local one: one test of the parent, not one per value read.
    if (t.parent())
        childShapeInto(s, t, circle);
    else
        shapeAt(s, t, true, circle);
}

[[gnu::always_inline]] inline ShapeAround Collider2D::around(Quat rotation, Vec3 scale, bool circle) const {
    const bool shifted = (offset_.x != 0) | (offset_.y != 0);
    Vec2 turned{0, 0};
    if (shifted) {
        const Vec3 v = rotation * Vec3{offset_.x * scale.x, offset_.y * scale.y, 0};
        turned = Vec2{v.x, v.y};
    }
    if (circle) {
        const float r = static_cast<const CircleCollider2D&>(*this).radius() *
                        std::max(std::fabs(scale.x), std::fabs(scale.y));
        return ShapeAround{turned, shifted, Vec2{r, r}, Vec2{2 * r, 2 * r}, r};
    }
    const Vec2 size = static_cast<const BoxCollider2D&>(*this).size();
    const float halfX = std::fabs(size.x * scale.x) * 0.5f, halfY = std::fabs(size.y * scale.y) * 0.5f;
    return ShapeAround{turned, shifted, Vec2{halfX, halfY}, Vec2{halfX * 2, halfY * 2}, 0};
}

/// The shape `a` about position `p`: the same sums a shape worked out at once makes.
[[gnu::always_inline]] inline void placeShape(BroadShape& s, const ShapeAround& a, Vec2 p) {
    const Vec2 center = a.offset ? Vec2{p.x + a.turnedOffset.x, p.y + a.turnedOffset.y} : p;
    s.center = center;
    s.radius = a.radius;
    s.box = Rect{center.x - a.half.x, center.y - a.half.y, a.size.x, a.size.y};
}

/// `placeShape` for a shape whose sizes are written already: only its centre and corner move.
[[gnu::always_inline]] inline void placeCenter(BroadShape& s, const ShapeAround& a, Vec2 p) {
    const Vec2 center = a.offset ? Vec2{p.x + a.turnedOffset.x, p.y + a.turnedOffset.y} : p;
    s.center = center;
    s.box.x = center.x - a.half.x;
    s.box.y = center.y - a.half.y;
}

[[gnu::always_inline]] inline void Collider2D::shapeAt(BroadShape& s, const Transform& t, bool root,
                                                       bool circle) const {
    // A root's position where it lives (a flying root's in its row; the shape table reads flying
    // roots from their rows itself).
    const Vec3 p = root ? t.ownPosition() : t.position();
    const ShapeAround a = root ? around(t.localRotation_, t.localScale_, circle)
                               : around(t.rotation(), t.lossyScale(), circle);
    placeShape(s, a, Vec2{p.x, p.y});
}

} // namespace zv
