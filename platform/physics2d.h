#pragma once
// 2D trigger colliders and rigid bodies.
//
// Every collider is a trigger: overlaps are reported, nothing is pushed apart. When two colliders
// start to overlap, both objects' components get onTriggerEnter2D with the other's collider. The
// overlap test runs at the start of each frame on the positions the previous frame ended with.
// Inactive objects, objects being destroyed and templates take no part. A pair is considered only
// when each collider's `mask` contains the other's `layer`.
//
// Boxes are axis-aligned in the world: the object's rotation does not turn them, its scale sizes them.

#include "platform/broadphase.h"
#include "platform/component.h"
#include "platform/math.h"
#include "platform/object.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zv {

/// Layer bits used by the scene data; any 0..31 may be used.
namespace layers {
constexpr uint32_t all = 0xffffffffu;
}

class Collider2D : public Component {
public:
    Vec2 offset{0, 0};           ///< centre relative to the object's position, in its own scale
    int layer = 0;               ///< this collider's layer, 0..31
    uint32_t mask = layers::all; ///< the layers this collider reports contacts with
    /// The world-space bounding box, from the object's current transform.
    Rect bounds() const;
    /// Circle shapes answer with their world radius; boxes with 0.
    virtual float worldRadius() const { return 0; }
    Vec2 worldCenter() const;
    /// Centre, radius (0 for boxes) and bounding box in one go, reading the transform once.
    virtual void worldShape(Vec2& center, float& radius, Rect& box) const = 0;

private:
    friend class World;
    Collider2D* asCollider() override { return this; }
    // The world's slot knows whether a collider is a circle, so that a box's size stays in the
    // first cache line with the fields every frame reads (see `Component`).
    /// The size fields of the concrete shape (a box's size, a circle's radius and 0).
    Vec2 extent(bool circle) const;
    /// `worldShape` without the virtual call, for the world's shape table; `t` is the object's
    /// transform. An object without a parent takes its pose as it is, with no look at a parent.
    void shapeInto(BroadShape& s, const Transform& t, bool circle) const;
    /// `shapeInto` for an object under a parent.
    void childShapeInto(BroadShape& s, bool circle) const;
};

class BoxCollider2D final : public ComponentOf<BoxCollider2D, Collider2D> {
public:
    /// A unit box.
    Vec2 size{1, 1};
    void worldShape(Vec2& center, float& radius, Rect& box) const override;
};

class CircleCollider2D final : public ComponentOf<CircleCollider2D, Collider2D> {
public:
    /// A circle of radius 0.5.
    float radius = 0.5f;
    float worldRadius() const override;
    void worldShape(Vec2& center, float& radius, Rect& box) const override;
};

inline Vec2 Collider2D::extent(bool circle) const {
    if (circle) return Vec2{static_cast<const CircleCollider2D&>(*this).radius, 0};
    return static_cast<const BoxCollider2D&>(*this).size;
}

[[gnu::always_inline]] inline void Collider2D::shapeInto(BroadShape& s, const Transform& t,
                                                         bool circle) const {
    if (t.parent()) return childShapeInto(s, circle);
    // The same sums as `worldShape` makes, in the same order, so the shape is the same to the bit.
    const float sx = t.localScale().x, sy = t.localScale().y;
    Vec2 center{t.localPosition().x, t.localPosition().y};
    if (offset.x != 0 || offset.y != 0) {
        const Vec3 q = t.localPosition() + t.localRotation() * Vec3{offset.x * sx, offset.y * sy, 0};
        center = Vec2{q.x, q.y};
    }
    s.center = center;
    if (circle) {
        const float r =
            static_cast<const CircleCollider2D&>(*this).radius * std::max(std::fabs(sx), std::fabs(sy));
        s.radius = r;
        s.box = Rect{center.x - r, center.y - r, 2 * r, 2 * r};
        return;
    }
    const Vec2 size = static_cast<const BoxCollider2D&>(*this).size;
    const float halfX = std::fabs(size.x * sx) * 0.5f, halfY = std::fabs(size.y * sy) * 0.5f;
    s.radius = 0;
    s.box = Rect{center.x - halfX, center.y - halfY, halfX * 2, halfY * 2};
}

/// A body that moves its object by `velocity` every frame (world units per game second), right
/// after the contacts are delivered. Inactive and destroyed objects do not move.
class Rigidbody2D final : public ComponentOf<Rigidbody2D> {
public:
    Vec2 velocity{0, 0};
    float gravityScale = 0; ///< kept for scene data; this engine applies no gravity
};

/// Whether two colliders' shapes overlap now (circle-circle, box-box, circle-box).
bool overlaps(const Collider2D& a, const Collider2D& b);

} // namespace zv
