#pragma once
// The brakes on submitted runs, beside the accounts' own: how often one source may submit.

#include "server/accounts/brakes.h"

namespace zv::server {

struct RunBrakes {
    // counter name, free attempts, window seconds, (no wait in a row)
    static constexpr BrakeRule submitFrom{"runs-from", 60, 600, 0}; ///< submissions of one source
    static constexpr BrakeRule keysFrom{"run-keys-from", 120, 600, 0}; ///< key requests of one source
    /// What a refusal for a full share asks the player to wait, in seconds: about a re-play.
    static constexpr int shareRetrySeconds = 2;
};

} // namespace zv::server
