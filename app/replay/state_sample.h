#pragma once
// Sampling the run's state for a recording: what the hashes of a recording are taken over.

#include "recording/recording.h"

namespace zv {
class World;
}

namespace zv::replay {

/// The state of `world` after `frame` frames. Reads only; allocates nothing.
StateSample takeSample(World& world, int64_t frame);
/// The score of `world`'s level, -1 without one: `takeSample`'s score, read alone.
int32_t levelScore(World& world);

} // namespace zv::replay
