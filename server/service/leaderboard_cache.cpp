#include "server/service/leaderboard_cache.h"

namespace zv::server {

bool LeaderboardCache::find(const std::string& key, std::string& answer) {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(key);
    if (it == pages_.end() || it->second.generation != generation()) return false;
    answer = it->second.answer;
    return true;
}

void LeaderboardCache::keep(const std::string& key, std::uint64_t generation, const std::string& answer) {
    std::lock_guard lock(mutex_);
    if (pages_.size() >= maxEntries && !pages_.contains(key)) pages_.clear();
    pages_[key] = Page{generation, answer};
}

} // namespace zv::server
