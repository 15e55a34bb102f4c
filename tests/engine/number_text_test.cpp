// The portable number conversions (the web build's) write and read exactly what the C++ library
// does on the desktop: a replay summary or trace must be the same text on both.
#include "platform/compat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The reference text. The conversion writes no terminator, so the string is built from the
// returned end.
template <class T> std::string libraryText(T v) {
    char buf[512];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    EXPECT_EQ(ec, std::errc());
    return std::string(buf, end);
}

template <class T> std::string portableText(T v) {
    char buf[512];
    auto [end, ec] = zv::portable::toChars(buf, buf + sizeof buf, v);
    EXPECT_EQ(ec, std::errc());
    return std::string(buf, end);
}

// Bits must be as wide as T. Random bit patterns spread the values over all exponents, where
// random numbers from a range would crowd near its top.
template <class Bits, class T> void sameTextForRandomBits(int count) {
    std::mt19937_64 rng(20);
    int checked = 0;
    while (checked < count) {
        const T v = zv::bitCast<T>(Bits(rng()));
        // Infinities and NaNs are skipped without being counted, about one double in 2048 and one
        // float in 256, so the loop ends only after `count` finite values.
        if (!std::isfinite(v)) continue;
        ++checked;
        // A mismatch ends this call only, and a caller goes on with its next one. The bits are
        // printed so that the value can be rebuilt exactly.
        ASSERT_EQ(portableText(v), libraryText(v)) << "bits " << zv::bitCast<Bits>(v);
    }
}

TEST(NumberText, WritesTheLibrarysShortestText) {
    // The library picks the shorter of plain and exponent form: 1e-4 becomes "1e-04", one
    // character less than "0.0001", while 60 stays "60". The list also holds the smallest and
    // largest doubles and 0.1 + 0.2, which needs 17 digits.
    const double doubles[] = {0.0, -0.0, 1.0, 0.1, 0.3, -2.5, 1e-5, 1.2e-5, 1e-4, 123.456, 1e15, 2e15,
                              1e16, 1.5e16, 1e20, 1e21, 1e22, 1e23, 2.5e21, 123456789012345678.0,
                              1.2345678901234568e20, 36028797018963968.0, 5e-324, 2.2250738585072014e-308,
                              1.7976931348623157e308, 9007199254740993.0, 0.1 + 0.2, 1.0 / 3, 60, 1e-300,
                              std::ldexp(1.0, -1000), std::ldexp(1.0, 70), std::ldexp(1.0, 1023)};
    for (double v : doubles) EXPECT_EQ(portableText(v), libraryText(v)) << "double " << libraryText(v);
    // Floats need their own digits: 0.1f is "0.1" as a float but would be "0.10000000149011612" if
    // widened to double first.
    const float floats[] = {0.0f, -0.0f, 0.1f, 1.0f / 3, 1e20f, 16777216.f * 1024, 1.1e10f, 3.4028235e38f,
                            1e-45f, 1.17549435e-38f, -7.25f, 33554432.0f, std::ldexp(1.0f, -126), 0.016666668f};
    for (float v : floats) EXPECT_EQ(portableText(v), libraryText(v)) << "float " << libraryText(v);

    struct Case { double value; const char* text; };
    // The random test skips these values, so their text is checked here.
    for (auto [value, text] : {Case{std::numeric_limits<double>::infinity(), "inf"},
                               {-std::numeric_limits<double>::infinity(), "-inf"},
                               {std::numeric_limits<double>::quiet_NaN(), "nan"}})
        EXPECT_EQ(portableText(value), text);
}

TEST(NumberText, WritesTheLibrarysTextForRandomBitPatterns) {
    sameTextForRandomBits<uint64_t, double>(50000);
    sameTextForRandomBits<uint32_t, float>(50000);
}

// The exponents run from the smallest subnormal, 2^-1074, to the largest power a double holds.
// Each power is tried with the number just below it, which for the first is zero. At 1.0 the gap
// above is 2^-52 and the gap below 2^-53.
TEST(NumberText, WritesTheLibrarysTextNextToEveryPowerOfTwo) {
    // Where the gap below a number is half the gap above, the nearest rounding can miss.
    for (int e = -1074; e <= 1023; ++e)
        for (double v : {std::ldexp(1.0, e), std::nextafter(std::ldexp(1.0, e), 0.0)})
            ASSERT_EQ(portableText(v), libraryText(v)) << "2^" << e;
    // The same for floats, whose powers run from 2^-149 to 2^127.
    for (int e = -149; e <= 127; ++e)
        for (float v : {std::ldexp(1.0f, e), std::nextafter(std::ldexp(1.0f, e), 0.0f)})
            ASSERT_EQ(portableText(v), libraryText(v)) << "2^" << e << " as float";
}

TEST(NumberText, ShortBufferIsTooLarge) {
    // "0.125" takes five characters, one more than fits.
    char buf[4];
    auto [end, ec] = zv::portable::toChars(buf, buf + sizeof buf, 0.125);
    EXPECT_EQ(ec, std::errc::value_too_large);
    // On failure the returned pointer is the end of the buffer, as with the library.
    EXPECT_EQ(end, buf + sizeof buf);
}

TEST(NumberText, ReadsWhatTheLibraryReads) {
    // Each text: the library's value, how far it read and its error, against the portable one's.
    const char* texts[] = {"0", "-0", "1.5", ".5", "5.", "-.25e2", "1e5", "1E-5", "1e", "1e+", "2e-x", "12abc",
                           "0x1p3", "inf", "-INF", "infinity", "infinit", "nan", "nan(abc)", "nan(", "-nan(1)",
                           "", "-", ".", "+1", " 1", "e5", "1e400", "-1e400", "1e-400", "4.9e-324",
                           "0.000000000000000000000000000000000000000000000000000000000000000000000000001",
                           "1797693134862315708145274237317043567980705675258449965989174760e245",
                           "0.1000000000000000055511151231257827021181583404541015625", "60", "1e-300"};
    for (const char* text : texts) {
        const char* last = text + std::strlen(text);
        // Both start at the same odd value, so when the library fails and leaves its number
        // untouched, the portable reader must do so too.
        double want = 7, got = 7;
        auto a = std::from_chars(text, last, want);
        auto b = zv::portable::fromChars(text, last, got);
        // How far each read matters as much as the value: "1e+" is read as 1 and stops after one
        // character, because the exponent has no digits.
        EXPECT_EQ(b.ptr - text, a.ptr - text) << '"' << text << '"';
        EXPECT_EQ(b.ec, a.ec) << '"' << text << '"';
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got) && std::signbit(got) == std::signbit(want)) << '"' << text << '"';
        } else {
            // Comparing bits makes "-0" come back as negative zero.
            EXPECT_EQ(zv::bitCast<uint64_t>(got), zv::bitCast<uint64_t>(want)) << '"' << text << '"';
        }

        // Floats are read from the text directly, as their limits differ: "1e-300" fits a double
        // but lies below the smallest float.
        float wantF = 7, gotF = 7;
        auto c = std::from_chars(text, last, wantF);
        auto d = zv::portable::fromChars(text, last, gotF);
        EXPECT_EQ(d.ptr - text, c.ptr - text) << "float \"" << text << '"';
        EXPECT_EQ(d.ec, c.ec) << "float \"" << text << '"';
        if (!std::isnan(wantF)) {
            EXPECT_EQ(gotF, wantF) << "float \"" << text << '"';
        }
    }
}

TEST(NumberText, ReadsBackEveryWrittenNumber) {
    std::mt19937_64 rng(21);
    for (int i = 0; i < 100000; ++i) {
        const double v = zv::bitCast<double>(uint64_t(rng()));
        // A skipped pattern still uses up one of the 100000 rounds.
        if (!std::isfinite(v)) continue;
        const std::string text = portableText(v);
        double back = 0;
        auto [end, ec] = zv::portable::fromChars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(ec, std::errc()) << text;
        // The whole text must be used, or a reader that stopped early could pass with part of a
        // number.
        ASSERT_EQ(end, text.data() + text.size()) << text;
        ASSERT_EQ(zv::bitCast<uint64_t>(back), zv::bitCast<uint64_t>(v)) << text;
    }
}

} // namespace
