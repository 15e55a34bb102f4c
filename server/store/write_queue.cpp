#include "server/store/write_queue.h"

namespace zv::server {

WriteQueue::WriteQueue(Transactions transactions)
    : tx_(std::move(transactions)), thread_([this] { loop(); }) {}

WriteQueue::~WriteQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
}

void WriteQueue::run(std::function<void()> write) {
    Job job{std::move(write), nullptr, false};
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(&job);
    }
    work_.notify_one();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return job.done; });
    if (job.failure) std::rethrow_exception(job.failure);
}

void WriteQueue::loop() {
    std::deque<Job*> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (pending_.empty()) return; // stopping, nothing left
            while (!pending_.empty() && batch.size() < maxBatch) {
                batch.push_back(pending_.front());
                pending_.pop_front();
            }
        }
        runBatch(batch);
        {
            std::lock_guard lock(mutex_);
            for (Job* job : batch) job->done = true;
        }
        finished_.notify_all();
        batch.clear();
    }
}

void WriteQueue::runBatch(std::deque<Job*>& batch) {
    try {
        tx_.begin();
    } catch (...) {
        for (Job* job : batch) job->failure = std::current_exception();
        return;
    }
    for (Job* job : batch) {
        try {
            tx_.mark();
            job->write();
            tx_.keep();
        } catch (...) {
            job->failure = std::current_exception();
            try {
                tx_.undo();
            } catch (...) {
            }
        }
    }
    try {
        tx_.commit();
    } catch (...) {
        auto failure = std::current_exception();
        try {
            tx_.rollback();
        } catch (...) {
        }
        for (Job* job : batch) job->failure = failure;
    }
}

} // namespace zv::server
