#include "server/work_pool.h"

#include <algorithm>

namespace zv::server {

WorkPool::WorkPool(int threads, size_t queue) : queue_(queue) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { loop(); });
}

WorkPool::~WorkPool() { stop(); }

bool WorkPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= queue_) return false;
        jobs_.push_back(std::move(job));
    }
    work_.notify_one();
    return true;
}

void WorkPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    // joinable() lets the destructor call stop() again after an explicit stop.
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void WorkPool::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return; // stopping, and nothing left to finish
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace zv::server
