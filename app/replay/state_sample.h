#pragma once
// Sampling the run's state for a recording: what the hashes of a recording are taken over.

#include "app/replay/recording.h"

namespace zv {
class World;
class Player;
} // namespace zv

namespace zv::replay {

/// The running weapon level: the highest N whose "PlayerBurst0N" timer runs, 0 when none does.
int weaponLevel(const Player& player);

/// The state of `world` after `frame` frames. Reads only; allocates nothing.
StateSample takeSample(World& world, int64_t frame);

} // namespace zv::replay
