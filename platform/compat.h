#pragma once
// What one of our toolchains lacks, in one place. The web build's C++ library (libc++ 13) has no
// floating-point to_chars/from_chars, no std::bit_cast and keeps the coroutine names in
// std::experimental, and the web build has no threads; everything else in the game is plain
// C++20. Code uses the names here instead of testing for the toolchain itself.

#include <charconv>

#if __has_include(<coroutine>)
#include <coroutine>
namespace zv::coro {
using std::coroutine_handle;
using std::suspend_always;
} // namespace zv::coro
#else
#include <experimental/coroutine>
namespace zv::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
} // namespace zv::coro
#endif

namespace zv {

/// The shortest text that reads back as `value`: what std::to_chars(first, last, value) writes,
/// fixed or scientific, whichever is shorter ("0.1", "1e+20", "123456789012345683968", "-0",
/// "inf", "nan"). Fails with value_too_large when the text does not fit.
std::to_chars_result toChars(char* first, char* last, double value);
std::to_chars_result toChars(char* first, char* last, float value);

/// Reads a number as std::from_chars does (general format): an optional '-', digits with an
/// optional point and exponent, or inf/infinity/nan. No leading space, '+' or hexadecimal.
/// invalid_argument leaves `value` alone and points at `first`; result_out_of_range leaves it
/// alone too and points past the number.
std::from_chars_result fromChars(const char* first, const char* last, double& value);
std::from_chars_result fromChars(const char* first, const char* last, float& value);

/// The same four, built from printf and strtod alone: what the ones above use where the library
/// has none of its own. Public so that the tests hold them to the library's own text.
namespace portable {
std::to_chars_result toChars(char* first, char* last, double value);
std::to_chars_result toChars(char* first, char* last, float value);
std::from_chars_result fromChars(const char* first, const char* last, double& value);
std::from_chars_result fromChars(const char* first, const char* last, float& value);
} // namespace portable

/// Whether this build can start threads. The web build cannot (a thread in a page needs
/// cross-origin isolation): its store writes in the frame and it makes no requests of its own.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool threadsAvailable = false;
#else
inline constexpr bool threadsAvailable = true;
#endif

/// The bits of `from` read as a `To` of the same size (std::bit_cast).
template <class To, class From> constexpr To bitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bitCast needs two types of the same size");
    return __builtin_bit_cast(To, from);
}

} // namespace zv
