#include "platform/physics2d.h"

#include "platform/broadphase.h"
#include "platform/object.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {
/// World centre of a collider and the world scale it was computed with.
Vec2 centerAndScale(const Collider2D& c, Vec3& scale) {
    const Transform& t = c.transform();
    scale = t.lossyScale();
    const Vec3 p = t.position();
    if (c.offset == Vec2{0, 0}) return Vec2{p.x, p.y};
    const Vec3 q = p + t.rotation() * Vec3{c.offset.x * scale.x, c.offset.y * scale.y, 0};
    return Vec2{q.x, q.y};
}
} // namespace

void BoxCollider2D::worldShape(Vec2& center, float& r, Rect& box) const {
    Vec3 s;
    center = centerAndScale(*this, s);
    r = 0;
    const Vec2 half{std::fabs(size.x * s.x) * 0.5f, std::fabs(size.y * s.y) * 0.5f};
    box = Rect{center.x - half.x, center.y - half.y, half.x * 2, half.y * 2};
}

void CircleCollider2D::worldShape(Vec2& center, float& r, Rect& box) const {
    Vec3 s;
    center = centerAndScale(*this, s);
    r = radius * std::max(std::fabs(s.x), std::fabs(s.y));
    box = Rect{center.x - r, center.y - r, 2 * r, 2 * r};
}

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
