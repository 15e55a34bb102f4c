#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zv::server {

/// Answers of leaderboard reads, kept until the next change of any statistic or display name
/// made through this process, and, where other processes change the board too (a shared
/// PostgreSQL database), for a lifetime at most. A reader takes the generation before it reads
/// the store, so an answer read across a change is never kept as fresh.
class LeaderboardCache {
public:
    static constexpr size_t maxEntries = 256; ///< distinct pages kept at once

    /// Pages kept until a change (`lifetimeSeconds` 0), or also for at most that many seconds
    /// of the service's clock.
    explicit LeaderboardCache(std::int64_t lifetimeSeconds = 0) : lifetime_(lifetimeSeconds) {}

    /// The current generation; take it before reading the store.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    /// Marks every kept answer stale; call after a change is committed.
    void changed() { generation_.fetch_add(1, std::memory_order_acq_rel); }
    /// The kept answer for `key`, when it is of the current generation and, with a lifetime,
    /// was read less than that before `now` (Unix seconds).
    bool find(const std::string& key, std::int64_t now, std::string& answer);
    /// Keeps `answer` for `key` as read at `generation` and `now`.
    void keep(const std::string& key, std::uint64_t generation, const std::string& answer, std::int64_t now);

private:
    struct Page {
        std::uint64_t generation = 0;
        std::string answer;
        std::int64_t readAt = 0;
    };
    std::int64_t lifetime_;
    std::atomic<std::uint64_t> generation_{1};
    std::unordered_map<std::string, Page> pages_;
    std::mutex mutex_;
};

} // namespace zv::server
