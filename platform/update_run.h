#pragma once
// The world's update pass: its list walked run by run (`UpdateRun`, platform/component.h).

#include "platform/component.h"

#include <cstddef>
#include <vector>

namespace zv {

/// Calls the runner of each run among the first `count` entries of `list`; a run is cut where the
/// kind changes. Components added to the list during the pass wait for the next one.
void runUpdateList(const std::vector<UpdateEntry>& list, size_t count);

} // namespace zv
