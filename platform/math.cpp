#include "platform/math.h"

#include <cmath>

namespace zv {

Quat eulerDegrees(Vec3 d) {
    const Vec3 r = glm::radians(d);
    const Quat qx = glm::angleAxis(r.x, Vec3{1, 0, 0});
    const Quat qy = glm::angleAxis(r.y, Vec3{0, 1, 0});
    const Quat qz = glm::angleAxis(r.z, Vec3{0, 0, 1});
    return glm::normalize(qy * qx * qz);
}

static float wrapDegrees(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 359.9995f) a = 0;
    return a;
}

Vec3 toEulerDegrees(Quat q) {
    // Inverse of qy * qx * qz (rotation order z, x, y).
    q = glm::normalize(q);
    const float sinX = 2.0f * (q.w * q.x - q.y * q.z);
    float x, y, z;
    if (std::fabs(sinX) >= 0.99999f) {
        x = std::copysign(glm::half_pi<float>(), sinX);
        y = 2.0f * std::atan2(q.y, q.w);
        z = 0;
    } else {
        x = std::asin(sinX);
        y = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        z = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    }
    return Vec3{wrapDegrees(glm::degrees(x)), wrapDegrees(glm::degrees(y)), wrapDegrees(glm::degrees(z))};
}

} // namespace zv
