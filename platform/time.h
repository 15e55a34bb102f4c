#pragma once
// One time snapshot per frame, taken when the frame begins.

#include <cstdint>

namespace zv {

/// The frame's clock. Game time is scaled by `timeScale`; unscaled time is not.
struct Time {
    float deltaTime = 0;         ///< game seconds this frame (frame time times the time scale)
    float unscaledDeltaTime = 0; ///< real frame time, seconds
    double time = 0;             ///< game seconds since the world began, this frame included
    double unscaledTime = 0;     ///< unscaled seconds since the world began
    float timeScale = 1;         ///< applies from the next frame on; 0 stops game time
    uint64_t frameCount = 0;     ///< frames begun so far; the first frame is 1
};

} // namespace zv
