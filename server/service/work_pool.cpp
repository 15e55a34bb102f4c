#include "server/service/work_pool.h"

#include <algorithm>
#include <chrono>

namespace zv::server {
namespace {

/// How long a thread done with a job looks out for the next one before it sleeps.
constexpr auto lookOutTime = std::chrono::microseconds(50);

} // namespace

WorkPool::WorkPool(int threads, size_t queue) : queue_(queue) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { loop(); });
}

WorkPool::~WorkPool() { stop(); }

bool WorkPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= queue_) return false;
        jobs_.push_back(std::move(job));
        ++queued_;
    }
    if (!spinning_) work_.notify_one();
    return true;
}

void WorkPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void WorkPool::lookOut() {
    bool expected = false;
    if (!spinning_.compare_exchange_strong(expected, true)) return;
    auto until = std::chrono::steady_clock::now() + lookOutTime;
    while (queued_ == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    spinning_ = false;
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
            --queued_;
        }
        job();
        lookOut();
    }
}

} // namespace zv::server
