#include "level/run_start.h"

#include "online/front_end_runs.h"
#include "platform/world.h"

namespace zv {

void RunStart::begin(World& world) {
    FrontEndRuns& host = FrontEndRuns::of(world);
    std::optional<RunKey> key = host.takeKey();
    if (key) world.random().reseed(key->seed);
    host.runBegan(world, key);
}

} // namespace zv
