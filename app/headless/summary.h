#pragma once
// The one line a headless run prints when it ends.

#include <cstdint>
#include <string>

namespace zv {
class World;
}

namespace zv::app {

/// The summary of a run as one JSON object: frames, game and wall seconds, the scene, the run's
/// score and coins, the store's "Coins" and "Score", lives left, weapon level, the aircraft's
/// position and the clones made by template. Fields that don't apply (no level, no aircraft,
/// a key not in the store) are null. "saved" says whether the store holds all of it on disk.
std::string summaryLine(const World& world, int64_t frames, double wallSeconds, bool saved);

} // namespace zv::app
