#include "server/service/ticket_cache.h"

#include <algorithm>
#include <functional>
#include <mutex>

namespace zv::server {

TicketCache::Shard& TicketCache::shardOf(const std::string& ticketHash) const {
    return shards_[std::hash<std::string>{}(ticketHash) % shards];
}

std::optional<std::string> TicketCache::find(const std::string& ticketHash, std::int64_t now) const {
    const Shard& shard = shardOf(ticketHash);
    std::shared_lock lock(shard.mutex);
    auto it = shard.entries.find(ticketHash);
    if (it == shard.entries.end() || it->second.validUntil <= now) return std::nullopt;
    return it->second.playerId;
}

void TicketCache::keep(const std::string& ticketHash, const std::string& playerId, std::int64_t expiresAt,
                       std::int64_t now, std::uint64_t generation) {
    std::int64_t validUntil = sole_ ? expiresAt : std::min(expiresAt, now + sharedLifetime);
    if (validUntil <= now) return;
    Shard& shard = shardOf(ticketHash);
    std::unique_lock lock(shard.mutex);
    if (generation != generation_.load(std::memory_order_acquire)) return; // read before a reset
    if (shard.entries.size() >= perShard && !shard.entries.contains(ticketHash)) shard.entries.clear();
    shard.entries[ticketHash] = Entry{playerId, validUntil};
}

void TicketCache::forgetAll() {
    generation_.fetch_add(1, std::memory_order_acq_rel); // before the shards: a keep in between is refused
    for (Shard& shard : shards_) {
        std::unique_lock lock(shard.mutex);
        shard.entries.clear();
    }
}

void TicketCache::forget(const std::vector<std::string>& ticketHashes) {
    if (ticketHashes.empty()) return;
    generation_.fetch_add(1, std::memory_order_acq_rel); // a read from before the end is not kept
    for (const std::string& hash : ticketHashes) {
        Shard& shard = shardOf(hash);
        std::unique_lock lock(shard.mutex);
        shard.entries.erase(hash);
    }
}

} // namespace zv::server
