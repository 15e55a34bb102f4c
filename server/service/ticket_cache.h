#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zv::server {

/// The sessions of recent requests, by ticket digest, so that a request whose ticket was seen
/// lately reads no session row. Where this process is its database's only one (SQLite), every
/// session ends through it, and an entry holds until the ticket expires; where several processes
/// share the database (PostgreSQL), another process may end a session (a password reset) behind
/// this one's back, so an entry holds for a few seconds at most (`sharedLifetime`). A reset here
/// forgets every entry at once. Bounded: a full shard is emptied.
class TicketCache {
public:
    /// How long an entry holds where processes share the database, in seconds.
    static constexpr std::int64_t sharedLifetime = 5;
    static constexpr size_t shards = 16;
    static constexpr size_t perShard = 4096; ///< entries in one shard at most

    /// A cache for a database this process alone writes (`sole`), or one it shares.
    explicit TicketCache(bool sole) : sole_(sole) {}

    /// The player of `ticketHash`, when an entry holds at `now` (Unix seconds).
    std::optional<std::string> find(const std::string& ticketHash, std::int64_t now) const;
    /// The current generation; take it before reading the session from the store.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    /// Keeps that `ticketHash` is `playerId`'s until `expiresAt`, as read at `now` in
    /// `generation`: a read from before a `forgetAll` is not kept.
    void keep(const std::string& ticketHash, const std::string& playerId, std::int64_t expiresAt, std::int64_t now,
              std::uint64_t generation);
    /// Forgets every entry: sessions ended (a password reset); call once that is committed.
    void forgetAll();
    /// Forgets the entries of `ticketHashes`: those sessions ended; call once that is committed.
    void forget(const std::vector<std::string>& ticketHashes);

private:
    struct Entry {
        std::string playerId;
        std::int64_t validUntil = 0; ///< Unix seconds from which the entry no longer holds
    };
    struct Shard {
        mutable std::shared_mutex mutex;
        std::unordered_map<std::string, Entry> entries;
    };
    Shard& shardOf(const std::string& ticketHash) const;

    bool sole_;
    std::atomic<std::uint64_t> generation_{1};
    mutable std::array<Shard, shards> shards_;
};

} // namespace zv::server
