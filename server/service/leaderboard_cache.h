#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zv::server {

/// Answers of leaderboard reads, kept until the next change of any statistic or display name.
/// A reader takes the generation before it reads the store, so an answer read across a change
/// is never kept as fresh.
class LeaderboardCache {
public:
    static constexpr size_t maxEntries = 256; ///< distinct pages kept at once

    /// The current generation; take it before reading the store.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    /// Marks every kept answer stale; call after a change is committed.
    void changed() { generation_.fetch_add(1, std::memory_order_acq_rel); }
    /// The kept answer for `key`, when it is of the current generation.
    bool find(const std::string& key, std::string& answer);
    /// Keeps `answer` for `key` as read at `generation`.
    void keep(const std::string& key, std::uint64_t generation, const std::string& answer);

private:
    struct Page {
        std::uint64_t generation = 0;
        std::string answer;
    };
    std::atomic<std::uint64_t> generation_{1};
    std::unordered_map<std::string, Page> pages_;
    std::mutex mutex_;
};

} // namespace zv::server
