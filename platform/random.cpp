/*
 * Produces a repeatable number sequence from one 64-bit seed. reseed spreads the seed over the
 * state, next() advances it, and both range functions draw from next(), so the order of calls
 * decides what each one gets.
 */
#include "platform/random.h"

#include <algorithm>

namespace zv {

namespace {
uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
} // namespace

void Random::reseed(uint64_t seed) {
    // splitmix advances `seed` by reference, so each word gets a different value.
    for (auto& s : s_) s = splitmix(seed);
}

uint64_t Random::next() {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

int Random::range(int a, int b) {
    if (b <= a) return a;
    // Widened first, as b - a can overflow an int.
    const uint64_t span = uint64_t(int64_t(b) - int64_t(a));
    const uint64_t limit = UINT64_MAX - (UINT64_MAX % span); // reject the uneven tail
    uint64_t r;
    do r = next();
    while (r >= limit);
    return int(int64_t(a) + int64_t(r % span));
}

float Random::range(float a, float b) {
    // 24 random bits over 2^24 - 1 steps: both 0 and 1 can come out.
    const float unit = float(next() >> 40) / float((1u << 24) - 1u);
    const float v = a + (b - a) * unit;
    // Rounding can carry v slightly past a bound.
    return std::clamp(v, std::min(a, b), std::max(a, b));
}

} // namespace zv
