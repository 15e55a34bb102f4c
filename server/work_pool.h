#pragma once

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
/// its request is answered Busy instead of waiting without end.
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

    size_t queue_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<std::thread> threads_;
};

} // namespace zv::server
