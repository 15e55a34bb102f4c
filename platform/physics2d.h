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
//
// A collider's fields are written through its setters, which tell the world: the world works a
// shape out again only when its collider, its object's transform or its activity changed, and a
// flying bullet's shape moves with its flight (platform/flight.h).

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

struct BroadShape;

/// The part of a collider's world shape that does not move with its object: the offset turned by
/// the object's rotation, the half sizes and the radius for its scale.
struct ShapeAround {
    Vec2 turnedOffset{0, 0};
    bool offset = false; ///< the collider has an offset (else the centre is the position)
    Vec2 half{0, 0};     ///< half the box (a circle's: the radius both ways)
    Vec2 size{0, 0};     ///< the box's width and height
    float radius = 0;    ///< a circle's; 0 for a box
};

class Collider2D : public Component {
public:
    /// The centre relative to the object's position, in its own scale.
    Vec2 offset() const { return offset_; }
    void setOffset(Vec2 offset) { change(offset_, offset); }
    /// This collider's layer, 0..31.
    int layer() const { return layer_; }
    void setLayer(int layer) { change(layer_, layer); }
    /// The layers this collider reports contacts with.
    uint32_t mask() const { return mask_; }
    void setMask(uint32_t mask) { change(mask_, mask); }
    /// The world-space bounding box, from the object's current transform.
    Rect bounds() const;
    /// Circle shapes answer with their world radius; boxes with 0.
    virtual float worldRadius() const { return 0; }
    Vec2 worldCenter() const;
    /// Centre, radius (0 for boxes) and bounding box in one go, reading the transform once.
    virtual void worldShape(Vec2& center, float& radius, Rect& box) const = 0;

protected:
    /// A field that decides the shape or its contacts changed: the world's slot is told.
    void fieldsChanged();
    template <class T> void change(T& field, T value) {
        field = value;
        fieldsChanged();
    }
    // The world's slot knows whether a collider is a circle, so that a box's size stays in the
    // first cache line with the fields every frame reads (see `Component`).
    /// The shape on the object's transform `t`, with no virtual call: the one place a collider's
    /// world shape is worked out (`worldShape` and the world's shape table both come here).
    /// Defined inline in platform/collider_shape.h, the engine's own.
    void shapeInto(BroadShape& s, const Transform& t, bool circle) const;
    /// The shape on the object's transform as it is now, for the shape's own answers.
    void shapeNow(BroadShape& s, bool circle) const;

private:
    Vec2 offset_{0, 0};
    int layer_ = 0;
    uint32_t mask_ = layers::all;
    /// `shapeInto` for an object under a parent (kept out of line: the frame's loop is for roots).
    void childShapeInto(BroadShape& s, const Transform& t, bool circle) const;
    /// `shapeInto` reading the local pose of a root or the world pose of a child (`root` false).
    void shapeAt(BroadShape& s, const Transform& t, bool root, bool circle) const;
    /// The shape about the object's position, for that rotation and scale.
    ShapeAround around(Quat rotation, Vec3 scale, bool circle) const;
    friend class World;
    friend class ShapeTable;
    Collider2D* asCollider() override { return this; }
    /// The size fields of the concrete shape (a box's size, a circle's radius and 0).
    Vec2 extent(bool circle) const;
};

class BoxCollider2D final : public ComponentOf<BoxCollider2D, Collider2D> {
public:
    /// The box's width and height in the object's scale (a unit box at first).
    Vec2 size() const { return size_; }
    void setSize(Vec2 size) { change(size_, size); }
    void worldShape(Vec2& center, float& radius, Rect& box) const override;

private:
    Vec2 size_{1, 1};
};

class CircleCollider2D final : public ComponentOf<CircleCollider2D, Collider2D> {
public:
    /// The circle's radius in the object's scale (0.5 at first).
    float radius() const { return radius_; }
    void setRadius(float radius) { change(radius_, radius); }
    float worldRadius() const override;
    void worldShape(Vec2& center, float& radius, Rect& box) const override;

private:
    float radius_ = 0.5f;
};

inline Vec2 Collider2D::extent(bool circle) const {
    if (circle) return Vec2{static_cast<const CircleCollider2D&>(*this).radius(), 0};
    return static_cast<const BoxCollider2D&>(*this).size();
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
