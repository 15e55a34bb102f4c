#pragma once
// Sampling the run's state for a recording: what the hashes of a recording are taken over.

#include "recording/recording.h"

namespace zv {
class World;
}

namespace zv::replay {

/// The state of `world` after `frame` frames. Reads only; allocates nothing.
StateSample takeSample(World& world, int64_t frame);

} // namespace zv::replay
