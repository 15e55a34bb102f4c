#include "platform/compat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace zv {

namespace {
#if defined(__cpp_lib_to_chars) // the library converts floating point itself
template <class T> std::to_chars_result write(char* first, char* last, T value) {
    return std::to_chars(first, last, value);
}
template <class T> std::from_chars_result read(const char* first, const char* last, T& value) {
    return std::from_chars(first, last, value);
}
#else
template <class T> std::to_chars_result write(char* first, char* last, T value) {
    return portable::toChars(first, last, value);
}
template <class T> std::from_chars_result read(const char* first, const char* last, T& value) {
    return portable::fromChars(first, last, value);
}
#endif
} // namespace

std::to_chars_result toChars(char* first, char* last, double value) { return write(first, last, value); }
std::to_chars_result toChars(char* first, char* last, float value) { return write(first, last, value); }
std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return read(first, last, value);
}
std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return read(first, last, value);
}

namespace {

/// d1.d2d3... x 10^exponent, `count` digits.
struct Decimal {
    char digits[24] = {};
    int count = 0;
    int exponent = 0;
};

template <class T> T parse(const char* text, char** end) {
    if constexpr (std::is_same_v<T, float>)
        return std::strtof(text, end);
    else
        return std::strtod(text, end);
}

/// Whether `d` reads back as exactly `value`.
template <class T> bool readsBack(const Decimal& d, T value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*se%d", d.count, d.digits, d.exponent - (d.count - 1));
    return parse<T>(text, nullptr) == value;
}

/// `value` rounded to `count` significant digits (printf rounds exactly, to nearest).
Decimal rounded(double value, int count) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*e", count - 1, value);
    Decimal d;
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p != '.') d.digits[d.count++] = *p;
    d.exponent = std::atoi(p + 1);
    return d;
}

/// The next number up (step 1) or down (step -1) with the same count of digits.
Decimal neighbour(Decimal d, int step) {
    int i = d.count - 1;
    if (step > 0) {
        while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
        if (i >= 0) {
            ++d.digits[i];
        } else { // 99..9 -> 100..0, one decade up
            d.digits[0] = '1';
            ++d.exponent;
        }
    } else {
        while (i >= 0 && d.digits[i] == '0') d.digits[i--] = '9';
        --d.digits[i]; // never below the first digit: it is not 0
        if (d.digits[0] == '0') { // 100..0 -> 99..9, one decade down
            std::fill(d.digits, d.digits + d.count, '9');
            --d.exponent;
        }
    }
    return d;
}

/// The fewest digits that read back as `value` (finite, above 0); of several, the nearest.
template <class T> Decimal shortest(T value) {
    constexpr int most = std::numeric_limits<T>::max_digits10;
    Decimal d;
    for (int count = 1; count <= most; ++count) {
        d = rounded(double(value), count);
        if (readsBack(d, value)) break;
        // Next to a power of two the gap below is half the gap above, so the nearest number of
        // this many digits can miss while its neighbour above (or below) reads back.
        if (Decimal up = neighbour(d, 1); readsBack(up, value)) {
            d = up;
            break;
        }
        if (Decimal down = neighbour(d, -1); readsBack(down, value)) {
            d = down;
            break;
        }
    }
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

std::to_chars_result put(char* first, char* last, const char* text, size_t size) {
    if (size_t(last - first) < size) return {last, std::errc::value_too_large};
    std::memcpy(first, text, size);
    return {first + size, std::errc()};
}

template <class T> std::to_chars_result shortestText(char* first, char* last, T value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value)) return negative ? put(first, last, "-nan", 4) : put(first, last, "nan", 3);
    if (std::isinf(value)) return negative ? put(first, last, "-inf", 4) : put(first, last, "inf", 3);
    if (value == 0) return negative ? put(first, last, "-0", 2) : put(first, last, "0", 1);

    const Decimal d = shortest(std::fabs(value));
    const int n = d.count, e = d.exponent;
    const int exponentDigits = std::abs(e) >= 100 ? 3 : 2;
    const int scientificSize = (n > 1 ? n + 1 : 1) + 2 + exponentDigits;
    const int fixedSize = e >= n - 1 ? e + 1 : e >= 0 ? n + 1 : n + 1 - e;

    char text[400];
    int size = 0;
    if (negative) text[size++] = '-';
    if (fixedSize <= scientificSize) {
        if (e >= n - 1) { // a whole number: its exact digits, as printf writes them
            size += std::snprintf(text + size, sizeof text - size, "%.0f", std::fabs(double(value)));
        } else if (e >= 0) {
            std::memcpy(text + size, d.digits, e + 1);
            size += e + 1;
            text[size++] = '.';
            std::memcpy(text + size, d.digits + e + 1, n - e - 1);
            size += n - e - 1;
        } else {
            text[size++] = '0';
            text[size++] = '.';
            for (int i = 0; i < -e - 1; ++i) text[size++] = '0';
            std::memcpy(text + size, d.digits, n);
            size += n;
        }
    } else {
        text[size++] = d.digits[0];
        if (n > 1) {
            text[size++] = '.';
            std::memcpy(text + size, d.digits + 1, n - 1);
            size += n - 1;
        }
        size += std::snprintf(text + size, sizeof text - size, "e%c%02d", e < 0 ? '-' : '+', std::abs(e));
    }
    return put(first, last, text, size_t(size));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Whether [p, last) starts with `word`, in any case.
bool startsWith(const char* p, const char* last, const char* word) {
    for (; *word; ++word, ++p)
        if (p == last || (*p | 0x20) != *word) return false;
    return true;
}

template <class T> std::from_chars_result readNumber(const char* first, const char* last, T& value) {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) ++p;
    if (startsWith(p, last, "inf")) {
        value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return {p + (startsWith(p, last, "infinity") ? 8 : 3), std::errc()};
    }
    if (startsWith(p, last, "nan")) {
        p += 3;
        if (p != last && *p == '(') { // nan(chars): taken only when the parenthesis closes
            const char* q = p + 1;
            while (q != last && (isDigit(*q) || std::isalpha(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
            if (q != last && *q == ')') p = q + 1;
        }
        value = std::copysign(std::numeric_limits<T>::quiet_NaN(), negative ? T(-1) : T(1));
        return {p, std::errc()};
    }
    int digits = 0;
    for (; p != last && isDigit(*p); ++p) ++digits;
    if (p != last && *p == '.')
        for (++p; p != last && isDigit(*p); ++p) ++digits;
    if (digits == 0) return {first, std::errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) { // the exponent counts only when it has digits
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && isDigit(*q)) {
            while (q != last && isDigit(*q)) ++q;
            p = q;
        }
    }
    // strtod needs a terminating zero: a copy on the stack, or on the heap for a long number.
    char shortText[64];
    std::string longText;
    const char* text = shortText;
    if (size_t(p - first) < sizeof shortText) {
        std::memcpy(shortText, first, size_t(p - first));
        shortText[p - first] = 0;
    } else {
        longText.assign(first, p);
        text = longText.c_str();
    }
    errno = 0;
    const T read = parse<T>(text, nullptr);
    if (errno == ERANGE && (read == 0 || std::isinf(read))) return {p, std::errc::result_out_of_range};
    value = read;
    return {p, std::errc()};
}

} // namespace

namespace portable {
std::to_chars_result toChars(char* first, char* last, double value) { return shortestText(first, last, value); }
std::to_chars_result toChars(char* first, char* last, float value) { return shortestText(first, last, value); }
std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return readNumber(first, last, value);
}
std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return readNumber(first, last, value);
}
} // namespace portable

} // namespace zv
