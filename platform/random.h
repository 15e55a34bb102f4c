#pragma once
// The world's one seeded random generator (xoshiro256**), identical on every platform.

#include <array>
#include <cstddef>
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
    /// Where the sequence stands: a generator given it goes on with the same numbers.
    std::array<uint64_t, 4> state() const { return {s_[0], s_[1], s_[2], s_[3]}; }
    void setState(const std::array<uint64_t, 4>& state) {
        for (int i = 0; i < 4; ++i) s_[i] = state[static_cast<std::size_t>(i)];
    }

private:
    uint64_t s_[4]{};
};

} // namespace zv
