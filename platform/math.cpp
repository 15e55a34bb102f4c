#include "platform/math.h"

#include <cmath>
#include <limits>

namespace zv {

namespace {

constexpr double pi = 0x1.921fb54442d18p+1;
constexpr double halfPi = 0x1.921fb54442d18p+0;
constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in three parts, the first two with 33 significant bits: k times either of them is exact
// for |k| < 2^20, so an argument up to about a million radians is reduced to double precision.
constexpr double halfPi1 = 0x1.921fb54400000p+0;
constexpr double halfPi2 = 0x1.0b4611a600000p-34;
constexpr double halfPi3 = 0x1.3198a2e037073p-69;

/// The series' coefficients, worked out once when compiling: each rounded once, the same on
/// every compiler.
template <int Terms> struct Series { double c[Terms]; };
/// The Taylor coefficients of the sine from r^3 on (-1/3!, 1/5!, ...) or of the cosine from r^2
/// on (-1/2!, 1/4!, ...), as polynomials in r^2.
constexpr Series<8> taylor(bool cosine) {
    Series<8> s{};
    double factorial = cosine ? 2 : 6; // n! is exact in a double up to n = 18
    for (int i = 0; i < 8; ++i) {
        const int n = 2 * i + (cosine ? 2 : 3);
        if (i > 0) factorial *= double(n - 1) * n;
        s.c[i] = (i % 2 ? 1 : -1) / factorial;
    }
    return s;
}
/// The arc tangent's series from u^3 on (-1/3, 1/5, ...), as a polynomial in u^2.
constexpr Series<11> arcTangentSeries() {
    Series<11> s{};
    for (int i = 0; i < 11; ++i) s.c[i] = (i % 2 ? 1.0 : -1.0) / (2 * (i + 1) + 1);
    return s;
}
constexpr Series<8> sinSeries = taylor(false), cosSeries = taylor(true);
constexpr Series<11> atanSeries = arcTangentSeries();

/// c[0] + z c[1] + z^2 c[2] + ..., by Horner's rule.
template <int Terms> double horner(const Series<Terms>& s, double z) {
    double p = s.c[Terms - 1];
    for (int i = Terms - 2; i >= 0; --i) p = s.c[i] + z * p;
    return p;
}

// Taylor series on |r| <= pi/4, up to r^17 and r^16: the first term left out is below 1e-17 of
// the result.
double sinNear(double r) {
    const double r2 = r * r;
    return r + r * r2 * horner(sinSeries, r2);
}
double cosNear(double r) {
    const double r2 = r * r;
    return 1 + r2 * horner(cosSeries, r2);
}

/// sin (quarter 0) or cos (quarter 1) of x: x = k pi/2 + r, and the quarter k + which picks the
/// series and its sign.
float sinOrCos(float x, int which) {
    if (!std::isfinite(x)) return std::numeric_limits<float>::quiet_NaN();
    const double k = std::floor(double(x) * twoOverPi + 0.5);
    const double r = ((double(x) - k * halfPi1) - k * halfPi2) - k * halfPi3;
    const int quarter = (int(std::fmod(k, 4.0)) + 4 + which) & 3;
    const double v = (quarter & 1) ? cosNear(r) : sinNear(r);
    return float(quarter & 2 ? -v : v);
}

/// atan(t) for t >= 0 (infinity included).
double atanPositive(double t) {
    const bool inverted = t > 1;
    if (inverted) t = 1 / t;
    // atan(t) = 2 atan(t / (1 + sqrt(1 + t^2))), twice: |u| <= tan(pi/16) < 0.2, where the
    // series up to u^23 leaves out less than 1e-18 of the result.
    double u = t / (1 + std::sqrt(1 + t * t));
    u = u / (1 + std::sqrt(1 + u * u));
    const double u2 = u * u;
    const double a = 4 * (u + u * u2 * horner(atanSeries, u2));
    return inverted ? halfPi - a : a;
}

} // namespace

float sin(float radians) { return radians == 0 ? radians : sinOrCos(radians, 0); } // keeps -0
float cos(float radians) { return sinOrCos(radians, 1); }

float asin(float x) {
    const double d = std::fabs(double(x));
    if (!(d <= 1)) return std::numeric_limits<float>::quiet_NaN();
    // (1 - d)(1 + d) is exact: both factors have at most 25 significant bits.
    const double a = atanPositive(d / std::sqrt((1 - d) * (1 + d)));
    return float(std::copysign(a, double(x)));
}

float atan2(float y, float x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    double a;
    if (y == 0) {
        a = std::signbit(x) ? pi : 0;
    } else if (x == 0) {
        a = halfPi;
    } else if (std::isinf(x) && std::isinf(y)) {
        a = x > 0 ? pi / 4 : 3 * pi / 4;
    } else {
        // A quotient of floats neither overflows nor underflows a double; an infinity in either
        // gives 0 or infinity, which atanPositive takes.
        a = atanPositive(std::fabs(double(y)) / std::fabs(double(x)));
        if (x < 0) a = pi - a;
    }
    return float(std::copysign(a, double(y)));
}

Quat angleAxis(float radians, Vec3 axis) {
    const float half = radians * 0.5f;
    const float s = sin(half);
    return Quat{cos(half), axis.x * s, axis.y * s, axis.z * s};
}

Quat eulerDegrees(Vec3 d) {
    const Vec3 r = glm::radians(d);
    const Quat qx = angleAxis(r.x, Vec3{1, 0, 0});
    const Quat qy = angleAxis(r.y, Vec3{0, 1, 0});
    const Quat qz = angleAxis(r.z, Vec3{0, 0, 1});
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
        y = 2.0f * atan2(q.y, q.w);
        z = 0;
    } else {
        x = asin(sinX);
        y = atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        z = atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    }
    return Vec3{wrapDegrees(glm::degrees(x)), wrapDegrees(glm::degrees(y)), wrapDegrees(glm::degrees(z))};
}

} // namespace zv
