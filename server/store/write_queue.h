#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace zv::server {

/// Group commit: callers hand in writes, one thread runs whatever is waiting in a single
/// transaction and commits it, and only then does each caller return. Many concurrent writers
/// so share one disk sync. A failing write is rolled back alone (its own savepoint) and its
/// exception returns to its caller; a failing commit fails the whole batch.
class WriteQueue {
public:
    /// How the queue drives the database's transactions; each may throw.
    struct Transactions {
        std::function<void()> begin;    ///< starts a batch
        std::function<void()> commit;   ///< makes the batch durable
        std::function<void()> rollback; ///< abandons the batch
        std::function<void()> mark;     ///< starts one write (savepoint)
        std::function<void()> keep;     ///< ends one write (release)
        std::function<void()> undo;     ///< undoes one write (rollback to the savepoint)
    };
    static constexpr size_t maxBatch = 512; ///< writes per transaction at most

    /// Starts the writing thread.
    explicit WriteQueue(Transactions transactions);
    /// Finishes what is queued, then stops the thread.
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    /// Runs `write` on the writing thread inside a transaction; returns once it is committed,
    /// or throws what the write or the commit threw.
    void run(std::function<void()> write);

private:
    struct Job {
        std::function<void()> write;
        std::exception_ptr failure;
        bool done = false;
    };
    void loop();
    void runBatch(std::deque<Job*>& batch);

    Transactions tx_;
    std::deque<Job*> pending_;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable finished_;
    std::thread thread_;
};

} // namespace zv::server
