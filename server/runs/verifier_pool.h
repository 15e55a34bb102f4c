#pragma once
// Threads that take queued runs from the store and have them re-played, each run in a process of
// its own. The service runs one pool on SQLite; on PostgreSQL any number of zelvora-verifier
// programs, on any machines, run pools that share the database's queue.

#include "server/service/log.h"
#include "server/runs/run_verifier.h"
#include "server/store/store.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::server {

class VerifierPool {
public:
    /// Starts `threads` verifiers named `name`-1, `name`-2 ... (the name each verdict records);
    /// `settled` (when set) is called with each verdict once it is kept.
    VerifierPool(Store& store, const RunVerifier& verifier, Log& log, int threads, std::string name,
                 std::function<std::int64_t()> clock, std::function<void(const RunVerdict&)> settled = {});
    /// Lets the re-plays in progress finish, then stops.
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    /// A run was queued: an idle verifier looks now rather than at its next round.
    void wake();
    /// Runs settled by this pool so far.
    std::int64_t settled() const;

private:
    void loop(std::string name);

    Store& store_;
    const RunVerifier& verifier_;
    Log& log_;
    std::function<std::int64_t()> clock_;
    std::function<void(const RunVerdict&)> onSettled_;
    mutable std::mutex mutex_;
    std::condition_variable waiting_;
    bool stopping_ = false;
    std::uint64_t wakes_ = 0;
    std::int64_t settled_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace zv::server
