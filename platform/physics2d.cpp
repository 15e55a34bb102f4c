#include "platform/physics2d.h"

#include "platform/broadphase.h"
#include "platform/collider_shape.h"
#include "platform/object.h"
#include "platform/world_parts.h"

#include <algorithm>
#include <cmath>

namespace zv {

void Collider2D::fieldsChanged() {
    // Every collider is made on an object of a world.
    WorldParts::shapes(world()).changed(*this, WorldParts::flights(world()));
}

void Collider2D::shapeNow(BroadShape& s, bool circle) const { shapeInto(s, transform(), circle); }

void Collider2D::childShapeInto(BroadShape& s, const Transform& t, bool circle) const {
    shapeAt(s, t, false, circle);
}

// The circle flag must match the class, because extent casts to the box or circle type by it.
void BoxCollider2D::worldShape(Vec2& center, float& r, Rect& box) const {
    BroadShape s;
    shapeNow(s, false);
    center = s.center;
    r = s.radius;
    box = s.box;
}

void CircleCollider2D::worldShape(Vec2& center, float& r, Rect& box) const {
    BroadShape s;
    shapeNow(s, true);
    center = s.center;
    r = s.radius;
    box = s.box;
}

Vec2 Collider2D::worldCenter() const {
    BroadShape s;
    worldShape(s.center, s.radius, s.box);
    return s.center;
}

float CircleCollider2D::worldRadius() const {
    BroadShape s;
    shapeNow(s, true);
    return s.radius;
}

Rect Collider2D::bounds() const {
    BroadShape shape;
    worldShape(shape.center, shape.radius, shape.box);
    return shape.box;
}

// Only centre, radius and box are filled in, so layers, masks and activity play no part here.
bool overlaps(const Collider2D& a, const Collider2D& b) {
    BroadShape x, y;
    a.worldShape(x.center, x.radius, x.box);
    b.worldShape(y.center, y.radius, y.box);
    return shapesOverlap(x, y);
}

} // namespace zv
