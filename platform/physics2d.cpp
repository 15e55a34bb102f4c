#include "platform/physics2d.h"

#include "platform/broadphase.h"
#include "platform/object.h"

#include <algorithm>
#include <cmath>

namespace zv {

Vec2 Collider2D::worldCenter() const {
    const Transform& t = transform();
    Vec3 s = t.lossyScale();
    Vec3 p = t.position() + t.rotation() * Vec3{offset.x * s.x, offset.y * s.y, 0};
    return Vec2{p.x, p.y};
}

Rect BoxCollider2D::bounds() const {
    Vec3 s = transform().lossyScale();
    Vec2 half{std::fabs(size.x * s.x) * 0.5f, std::fabs(size.y * s.y) * 0.5f};
    Vec2 c = worldCenter();
    return Rect{c.x - half.x, c.y - half.y, half.x * 2, half.y * 2};
}

float CircleCollider2D::worldRadius() const {
    Vec3 s = transform().lossyScale();
    return radius * std::max(std::fabs(s.x), std::fabs(s.y));
}

Rect CircleCollider2D::bounds() const {
    float r = worldRadius();
    Vec2 c = worldCenter();
    return Rect{c.x - r, c.y - r, 2 * r, 2 * r};
}

bool overlaps(const Collider2D& a, const Collider2D& b) {
    BroadShape x{a.bounds(), a.worldCenter(), a.worldRadius()};
    BroadShape y{b.bounds(), b.worldCenter(), b.worldRadius()};
    return shapesOverlap(x, y);
}

} // namespace zv
