#include "server/service/readiness.h"

namespace zv::server {

Readiness::Answer Readiness::check(Store& store, int schema) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock checking(mutex_, std::try_to_lock);
    {
        std::lock_guard lock(answer_);
        // Another check reads the database now: its answer comes soon, the last one is given.
        if (last_ && (!checking.owns_lock() || Clock::now() - checkedAt_ < reuse)) return *last_;
    }
    if (!checking.owns_lock()) checking.lock(); // the very first check: wait for it
    Answer answer;
    try {
        int found = store.schemaVersion();
        if (found != schema) {
            answer = {false, "SchemaMismatch",
                      "the database's schema is version " + std::to_string(found) + "; this build serves version " +
                          std::to_string(schema)};
        }
    } catch (const std::exception& failure) {
        answer = {false, "Unavailable", std::string("the database cannot be read: ") + failure.what()};
    }
    std::lock_guard lock(answer_);
    last_ = answer;
    checkedAt_ = Clock::now();
    return answer;
}

std::optional<bool> Readiness::latest() const {
    std::lock_guard lock(answer_);
    if (!last_) return std::nullopt;
    return last_->ready;
}

} // namespace zv::server
