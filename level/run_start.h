#pragma once
// The start of a level run, the first thing its scene does: the front end hands over the run's key
// (the day's run's, or one it kept) and the world's generator is seeded from the key, so that the
// level's randomness is the one the service issued. Without a key the run draws on from the
// session's generator, as every run did before keys, and its score is a claim.

namespace zv {

class World;

struct RunStart {
    static void begin(World& world);
};

} // namespace zv
