#include "server/service/leaderboard_cache.h"

namespace zv::server {

bool LeaderboardCache::find(const std::string& key, std::int64_t now, std::string& answer) {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(key);
    if (it == pages_.end() || it->second.generation != generation()) return false;
    if (lifetime_ > 0 && now >= it->second.readAt + lifetime_) return false;
    answer = it->second.answer;
    return true;
}

void LeaderboardCache::keep(const std::string& key, std::uint64_t generation, const std::string& answer,
                            std::int64_t now) {
    std::lock_guard lock(mutex_);
    if (pages_.size() >= maxEntries && !pages_.contains(key)) pages_.clear();
    pages_[key] = Page{generation, answer, now};
}

} // namespace zv::server
