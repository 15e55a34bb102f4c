#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::server {

/// Threads for work that may wait (the database, password hashing), so that the I/O threads
/// never do. At most `queue` jobs wait for a thread; a job beyond that is refused at once, and
/// its request is answered Busy instead of waiting without end. A thread done with a job looks
/// out for the next one for a moment before it sleeps (one thread at a time, giving way to any
/// other thread that wants the core), so that a steady stream of jobs wakes no sleeping thread.
class WorkPool {
public:
    /// Starts `threads` threads (at least one).
    WorkPool(int threads, size_t queue);
    /// Finishes the queued jobs, then stops the threads.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    /// Queues `job`; false (and `job` dropped) when the queue is full or the pool is stopping.
    bool submit(std::function<void()> job);
    /// Finishes the queued jobs and stops the threads; later jobs are refused.
    void stop();

private:
    void loop();
    void lookOut();

    size_t queue_;
    std::atomic<size_t> queued_{0};
    std::atomic<bool> spinning_{false}; // one thread, just done with a job, looks out for the next
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<std::thread> threads_;
};

} // namespace zv::server
