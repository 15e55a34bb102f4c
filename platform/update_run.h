#pragma once
// The world's update pass: its list walked run by run (`UpdateRun`, platform/component.h).

#include "platform/component.h"

#include <cstddef>
#include <vector>

namespace zv {

/// Where the runs of an update list end, kept from pass to pass: found again only from where the
/// list changed.
struct UpdateRuns {
    std::vector<uint32_t> ends;    ///< one past each run's last entry, in order
    std::vector<uint8_t> rowsOnly; ///< by run: every entry has a flight row
    size_t count = 0;              ///< the entries the runs cover
};

/// Calls the runner of each run among the first `count` entries of `list`; a run is cut where the
/// kind changes. Components added to the list during the pass wait for the next one. The entries
/// before `unchangedBefore` are the ones the runs were found from (a list that only grew, or lost
/// entries near its end, is looked at again only from there).
void runUpdateList(const std::vector<UpdateEntry>& list, size_t count, size_t unchangedBefore,
                   UpdateRuns& runs);

} // namespace zv
