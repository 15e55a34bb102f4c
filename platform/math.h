#pragma once
// Vector, rotation and colour types shared by the whole game.
// World coordinates: x to the right, y up, z towards the viewer; angles in degrees.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace zv {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Quat = glm::quat;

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
