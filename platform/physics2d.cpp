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

float scaledRadius(float radius, Vec3 scale) {
    return radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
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
    r = scaledRadius(radius, s);
    box = Rect{center.x - r, center.y - r, 2 * r, 2 * r};
}

void Collider2D::childShapeInto(BroadShape& s, bool circle) const {
    if (circle)
        static_cast<const CircleCollider2D&>(*this).CircleCollider2D::worldShape(s.center, s.radius, s.box);
    else
        static_cast<const BoxCollider2D&>(*this).BoxCollider2D::worldShape(s.center, s.radius, s.box);
}

Vec2 Collider2D::worldCenter() const {
    Vec3 s;
    return centerAndScale(*this, s);
}

float CircleCollider2D::worldRadius() const { return scaledRadius(radius, transform().lossyScale()); }

Rect Collider2D::bounds() const {
    BroadShape shape;
    worldShape(shape.center, shape.radius, shape.box);
    return shape.box;
}

bool overlaps(const Collider2D& a, const Collider2D& b) {
    BroadShape x, y;
    a.worldShape(x.center, x.radius, x.box);
    b.worldShape(y.center, y.radius, y.box);
    return shapesOverlap(x, y);
}

} // namespace zv
