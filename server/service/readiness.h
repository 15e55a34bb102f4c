#pragma once

#include "server/store/store.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace zv::server {

/// Whether the service can serve (`/v1/ready`): its database answers and holds the schema this
/// build serves (a newer build may have migrated it meanwhile). A check reads the database; one
/// runs at a time, and a request that comes while one runs, or soon after, gets the last answer,
/// so a flood of checks costs the database one read in each short while.
class Readiness {
public:
    struct Answer {
        bool ready = true;
        std::string code;    ///< why not: "Unavailable" or "SchemaMismatch"
        std::string message; ///< readable English
    };

    /// The answer of a check at most `reuse` old, or of a check made now.
    Answer check(Store& store, int schema);
    /// The latest answer; nothing before the first check.
    std::optional<bool> latest() const;

    /// How long an answer is given again instead of a new check.
    static constexpr std::chrono::milliseconds reuse{250};

private:
    mutable std::mutex mutex_;   // held while a check reads the database
    mutable std::mutex answer_;  // guards the fields below
    std::optional<Answer> last_;
    std::chrono::steady_clock::time_point checkedAt_{};
};

} // namespace zv::server
