#pragma once
// The world's update pass: its list walked run by run (`UpdateRun`, platform/component.h).

#include "platform/component.h"

#include <cstddef>
#include <vector>

namespace zv {

/// Where the runs of an update list end, kept from pass to pass while the list stays the same.
struct UpdateRuns {
    std::vector<uint32_t> ends;    ///< one past each run's last entry, in order
    std::vector<uint8_t> rowsOnly; ///< by run: every entry has a flight row
    uint64_t listVersion = ~uint64_t(0);
    size_t count = 0;
};

/// Calls the runner of each run among the first `count` entries of `list`; a run is cut where the
/// kind changes. Components added to the list during the pass wait for the next one. `version`
/// changes whenever the list does: the runs are found again only then.
void runUpdateList(const std::vector<UpdateEntry>& list, size_t count, uint64_t version, UpdateRuns& runs);

} // namespace zv
