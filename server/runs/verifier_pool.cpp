#include "server/runs/verifier_pool.h"

#include <chrono>

namespace zv::server {
namespace {

/// How often an idle verifier looks at the queue when nothing wakes it (other processes queue).
constexpr auto idleRound = std::chrono::milliseconds(200);
/// The pause after a failure (the database away, the re-player missing) before the next try.
constexpr auto failurePause = std::chrono::seconds(1);

} // namespace

VerifierPool::VerifierPool(Store& store, const RunVerifier& verifier, Log& log, int threads, std::string name,
                           std::function<std::int64_t()> clock, std::function<void(const RunVerdict&)> settled)
    : store_(store), verifier_(verifier), log_(log), clock_(std::move(clock)), onSettled_(std::move(settled)) {
    // Said once at the start: without it every queued run waits, each try logging a warning.
    if (threads > 0 && !verifier.canReplay())
        log_.write(LogLevel::warning, "cannot run the re-player " + verifier.limits().replayer +
                                          ": runs stay queued until it is there");
    for (int i = 1; i <= threads; ++i)
        threads_.emplace_back([this, id = name + "-" + std::to_string(i)] { loop(id); });
}

VerifierPool::~VerifierPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    waiting_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void VerifierPool::wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    waiting_.notify_one();
}

std::int64_t VerifierPool::settled() const {
    std::lock_guard lock(mutex_);
    return settled_;
}

void VerifierPool::loop(std::string name) {
    std::int64_t runId = 0;
    RunVerdict verdict;
    auto judge = [&](const QueuedRun& run, const EarlierRuns& earlier) {
        runId = run.id;
        verdict = verifier_.judge(run, earlier);
        return verdict;
    };
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            seen = wakes_;
        }
        bool found = false;
        auto pause = idleRound;
        try {
            found = store_.verifyNext(name, judge, clock_());
            if (found) {
                // The board first: its kept pages are stale from the verdict's commit on.
                if (onSettled_) onSettled_(verdict);
                // Written once the verdict is kept: a run of a verifier killed meanwhile has no line.
                log_.write(LogLevel::info, "run " + std::to_string(runId) + " " +
                                               (verdict.verified ? "verified, score " + std::to_string(verdict.score)
                                                                 : "refused, " + verdict.code) +
                                               " by " + name);
            }
        } catch (const std::exception& failure) {
            log_.write(LogLevel::warning, "verifier " + name + ": " + failure.what());
            pause = failurePause;
        }
        std::unique_lock lock(mutex_);
        if (found) {
            ++settled_;
            continue;
        }
        waiting_.wait_for(lock, pause, [&] { return stopping_ || wakes_ != seen; });
    }
}

} // namespace zv::server
