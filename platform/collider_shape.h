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

[[gnu::always_inline]] inline void Collider2D::shapeAt(BroadShape& s, const Transform& t, bool root,
                                                       bool circle) const {
    const Vec3 p = root ? t.localPosition() : t.position(), scale = root ? t.localScale() : t.lossyScale();
    Vec2 center{p.x, p.y};
    if (offset.x != 0 || offset.y != 0) {
        const Quat rotation = root ? t.localRotation() : t.rotation();
        const Vec3 q = p + rotation * Vec3{offset.x * scale.x, offset.y * scale.y, 0};
        center = Vec2{q.x, q.y};
    }
    s.center = center;
    if (circle) {
        const float r = static_cast<const CircleCollider2D&>(*this).radius *
                        std::max(std::fabs(scale.x), std::fabs(scale.y));
        s.radius = r;
        s.box = Rect{center.x - r, center.y - r, 2 * r, 2 * r};
        return;
    }
    const Vec2 size = static_cast<const BoxCollider2D&>(*this).size;
    const float halfX = std::fabs(size.x * scale.x) * 0.5f, halfY = std::fabs(size.y * scale.y) * 0.5f;
    s.radius = 0;
    s.box = Rect{center.x - halfX, center.y - halfY, halfX * 2, halfY * 2};
}

} // namespace zv
