#pragma once
// The world's one seeded random generator (xoshiro256**), identical on every platform.

#include <cstdint>

namespace zv {

class Random {
public:
    explicit Random(uint64_t seed = 1) { reseed(seed); }
    /// Restarts the sequence from `seed`.
    void reseed(uint64_t seed);
    /// An integer in [a, b): never b. Returns a when b <= a.
    int range(int a, int b);
    /// A float in [a, b]: either bound may come out.
    float range(float a, float b);
    /// Raw 64 random bits.
    uint64_t next();

private:
    uint64_t s_[4]{};
};

} // namespace zv
