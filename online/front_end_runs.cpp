#include "online/front_end_runs.h"

#include "platform/world.h"

namespace zv {

FrontEndRuns& FrontEndRuns::of(World& world) {
    static FrontEndRuns nothing; // keeps nothing: every call answers "none"
    auto* provider = dynamic_cast<FrontEndRunsProvider*>(&world.device());
    return provider ? provider->runHost() : nothing;
}

} // namespace zv
