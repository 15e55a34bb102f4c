#pragma once
// The keys runs are played under: each a random key with a random seed, bound to one player and
// one run, valid for a week; and the day's run, whose keys all carry the day's seed, derived from
// a secret of the service's own so that nobody computes tomorrow's.

#include <cstdint>
#include <string>

namespace zv::server {

struct RunKeys {
    /// Unused keys (of runs but the day's) a player holds at most, on all its devices (a device
    /// keeps five); newer ones replace the oldest.
    static constexpr int keptPerPlayer = 20;
    /// Keys one request asks for at most.
    static constexpr int perRequest = 5;
    /// How long a key is good for, in seconds.
    static constexpr std::int64_t lifetimeSeconds = 7 * 24 * 3600;
    /// The name of the secret the days' seeds are derived from.
    static constexpr const char* daySecretName = "day-seeds";

    /// A new key: 32 lower-case hexadecimal digits.
    static std::string newKey();
    /// A new random seed.
    static std::uint64_t newSeed();
    /// A new secret for the days' seeds: 64 hexadecimal digits.
    static std::string newSecret();
    /// The UTC day of `unixSeconds`, "YYYY-MM-DD".
    static std::string dayOf(std::int64_t unixSeconds);
    /// The end of the day after the UTC day of `unixSeconds`: a day's key may be used until then.
    static std::int64_t dayKeyExpiry(std::int64_t unixSeconds);
    /// The seed of `day`'s run under `secret`: the same for every player and every process.
    static std::uint64_t daySeed(const std::string& secret, const std::string& day);
    /// Whether `text` has the form of a key.
    static bool wellFormed(const std::string& text);
};

} // namespace zv::server
