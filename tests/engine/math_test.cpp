// The simulation's own sine, cosine and inverses: within one float step of the exact value
// everywhere the game uses them (the library's double functions stand in for exact), and the
// library's answers for zeros, infinities and NaN.
#include "platform/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace zv;

namespace {

/// Whether `got` is the float next to or at `exact`.
bool withinOneStep(float got, double exact) {
    // The exact value is rounded to a float first and its two neighbours are taken from there, so
    // three floats pass. A NaN result fails, since it equals nothing.
    const float nearest = float(exact);
    return got == nearest || got == std::nextafter(nearest, std::numeric_limits<float>::infinity()) ||
           got == std::nextafter(nearest, -std::numeric_limits<float>::infinity());
}

/// Every input the sweep tries: an even grid over [-range, range] and random floats in it.
void sweep(float range, const std::function<void(float)>& check) {
    // For a range of 1000 the grid step is 0.01: i = 0 gives -1000, i = 100000 gives 0 and i =
    // 200000 gives 1000, so both ends and zero are tried.
    constexpr int grid = 200000;
    for (int i = 0; i <= grid; ++i) check(-range + 2 * range * float(i) / grid);
    // The fixed seed gives the same random floats on each run with the same library, so a failure
    // can be repeated.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> any(-range, range);
    for (int i = 0; i < 200000; ++i) check(any(gen));
}

} // namespace

TEST(SimulationMath, WithinOneFloatStepOfTheExactValue) {
    int wrong = 0;
    auto expect = [&](const char* name, float got, double exact, float x, float y = 0) {
        // A good value returns before the counter is touched. Each miss is counted, but only the
        // first five are printed, because one sweep makes 400001 calls.
        if (withinOneStep(got, exact) || ++wrong > 5) return;
        ADD_FAILURE() << name << "(" << x << (y != 0 ? ", " + std::to_string(y) : "") << ") = " << got
                      << ", exact " << exact;
    };
    sweep(1000, [&](float x) {
        expect("sin", zv::sin(x), std::sin(double(x)), x);
        expect("cos", zv::cos(x), std::cos(double(x)), x);
    });
    // Arcsine exists only on [-1, 1], and the grid reaches both ends exactly.
    sweep(1, [&](float x) { expect("asin", zv::asin(x), std::asin(double(x)), x); });
    // Directions all round, short and long: the quotient ranges over many powers of two.
    sweep(100, [&](float x) {
        // The second argument is rounded to float before it is widened, so both functions get the
        // same inputs. For x = 50 it is -48.5, and y runs from 7e-6 to -2e5 in size.
        for (float y : {x, -3.0f * x, 0.001f - x, 7e-6f, -2e5f, x * x})
            expect("atan2", zv::atan2(y, 1.5f - x), std::atan2(double(y), double(1.5f - x)), y, 1.5f - x);
    });
    EXPECT_EQ(wrong, 0);
}

TEST(SimulationMath, ZerosInfinitiesAndNaNAsTheLibraryAnswers) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // This float lies about 8.7e-8 above the true value. The cosine there differs from -1 by only
    // about 4e-15, far less than a float step, so the table can ask for exactly -1.
    const float pi = float(M_PI);
    struct Case {
        const char* what;
        float got, wanted;
    };
    // The first row names Case so that the list's element type can be deduced; the rows after it
    // need only braces.
    for (auto [what, got, wanted] : {
             Case{"sin(0)", zv::sin(0.0f), 0.0f},
             {"sin(-0)", zv::sin(-0.0f), -0.0f},
             {"cos(0)", zv::cos(0.0f), 1.0f},
             {"sin(pi/2)", zv::sin(pi / 2), 1.0f},
             {"cos(pi)", zv::cos(pi), -1.0f},
             {"sin(inf)", zv::sin(inf), nan},
             {"cos(-inf)", zv::cos(-inf), nan},
             {"sin(nan)", zv::sin(nan), nan},
             {"asin(1)", zv::asin(1.0f), pi / 2},
             {"asin(-1)", zv::asin(-1.0f), -pi / 2},
             {"asin(-0)", zv::asin(-0.0f), -0.0f},
             {"asin(1.0001)", zv::asin(1.0001f), nan},
             {"atan2(0, 1)", zv::atan2(0.0f, 1.0f), 0.0f},
             {"atan2(-0, 1)", zv::atan2(-0.0f, 1.0f), -0.0f},
             {"atan2(0, -1)", zv::atan2(0.0f, -1.0f), pi},
             {"atan2(-0, -1)", zv::atan2(-0.0f, -1.0f), -pi},
             {"atan2(0, 0)", zv::atan2(0.0f, 0.0f), 0.0f},
             {"atan2(0, -0)", zv::atan2(0.0f, -0.0f), pi},
             {"atan2(2, 0)", zv::atan2(2.0f, 0.0f), pi / 2},
             {"atan2(-2, -0)", zv::atan2(-2.0f, -0.0f), -pi / 2},
             {"atan2(1, 1)", zv::atan2(1.0f, 1.0f), pi / 4},
             {"atan2(inf, inf)", zv::atan2(inf, inf), pi / 4},
             {"atan2(-inf, -inf)", zv::atan2(-inf, -inf), -3 * pi / 4},
             {"atan2(1, -inf)", zv::atan2(1.0f, -inf), pi},
             {"atan2(-1, inf)", zv::atan2(-1.0f, inf), -0.0f},
             {"atan2(inf, 3)", zv::atan2(inf, 3.0f), pi / 2},
             {"atan2(nan, 1)", zv::atan2(nan, 1.0f), nan},
             {"atan2(1, nan)", zv::atan2(1.0f, nan), nan},
         }) {
        // NaN is unequal even to itself, so it needs its own check; its sign is left open.
        if (std::isnan(wanted)) {
            EXPECT_TRUE(std::isnan(got)) << what << " = " << got;
        } else {
            EXPECT_EQ(got, wanted) << what;
            // 0 and -0 compare equal, so only the sign bit tells atan2(-0, 1) from atan2(0, 1).
            EXPECT_EQ(std::signbit(got), std::signbit(wanted)) << what << " has the wrong sign";
        }
    }
}

TEST(SimulationMath, EulerAnglesComeBackFromTheirRotation) {
    for (Vec3 d : {Vec3{0, 0, 0}, Vec3{0, 0, 90}, Vec3{0, 0, 180}, Vec3{30, 45, 270}, Vec3{350, 10, 5},
                   Vec3{0, 200, 0}}) {
        // Different angles can describe one rotation, so the rotations are compared and not the
        // angles.
        const Vec3 back = toEulerDegrees(eulerDegrees(d));
        const Quat a = eulerDegrees(d), b = eulerDegrees(back);
        // A quaternion and its negative are the same rotation, hence the absolute value. The dot
        // product is the cosine of half the angle between the two, so 1e-6 allows about 0.16
        // degrees.
        EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, 1e-6f) << d.x << " " << d.y << " " << d.z;
    }
    const Quat half = angleAxis(float(M_PI), Vec3{0, 0, 1}); // half a turn about z
    // The float angle is slightly over half a turn, which leaves w at about -4.4e-8 and not zero,
    // while z still rounds to exactly 1.
    EXPECT_NEAR(half.w, 0.0f, 1e-7f);
    EXPECT_EQ(half.z, 1.0f);
}
