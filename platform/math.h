#pragma once
// Vector, rotation and colour types shared by the whole game.
// World coordinates: x to the right, y up, z towards the viewer; angles in degrees.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace zv {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Quat = glm::quat;

// The simulation's own sine, cosine and inverses. The platform's math library rounds its last bits
// its own way (and differently from one library or compiler to the next), so a run would play a
// little differently on another build; these are plain double arithmetic on fixed polynomials,
// the same bits everywhere. A float result is the exact value rounded to float, or the float next
// to it. Anything the simulation computes goes through these, never through std::sin and friends.

/// Sine of `radians`.
float sin(float radians);
/// Cosine of `radians`.
float cos(float radians);
/// Arc sine in [-pi/2, pi/2]; NaN outside [-1, 1].
float asin(float x);
/// The angle of (x, y) in [-pi, pi], with the usual answers for zeros and infinities.
float atan2(float y, float x);
/// Rotation by `radians` about the unit vector `axis`.
Quat angleAxis(float radians, Vec3 axis);

/// The rotation that leaves everything as it is.
inline Quat identityRotation() { return Quat{1.0f, 0.0f, 0.0f, 0.0f}; }

/// Rotation from Euler angles in degrees, applied z, then x, then y (the usual game-engine order).
Quat eulerDegrees(Vec3 degrees);
/// Rotation from Euler angles in degrees.
inline Quat eulerDegrees(float x, float y, float z) { return eulerDegrees(Vec3{x, y, z}); }
/// Euler angles in degrees, each in [0, 360), of a rotation made by `eulerDegrees`.
Vec3 toEulerDegrees(Quat q);

/// A colour with straight (not premultiplied) alpha, each channel in [0, 1].
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

/// Rectangle with its lower-left corner at (x, y).
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

} // namespace zv
