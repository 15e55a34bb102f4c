#include "server/runs/run_keys.h"

#include "server/accounts/secrets.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>

namespace zv::server {

std::string RunKeys::newKey() { return Secrets::randomHex(16); }

std::uint64_t RunKeys::newSeed() {
    std::uint64_t seed = 0;
    randombytes_buf(&seed, sizeof seed);
    return seed;
}

std::string RunKeys::newSecret() { return Secrets::randomHex(32); }

std::string RunKeys::dayOf(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
    return day;
}

std::int64_t RunKeys::dayKeyExpiry(std::int64_t unixSeconds) {
    constexpr std::int64_t daySeconds = 24 * 3600;
    return (unixSeconds / daySeconds + 2) * daySeconds;
}

std::uint64_t RunKeys::daySeed(const std::string& secret, const std::string& day) {
    const std::string message = "the day's run of " + day;
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    crypto_auth_hmacsha256_final(&state, mac);
    std::uint64_t seed = 0;
    for (int i = 0; i < 8; ++i) seed = seed << 8 | mac[i];
    return seed;
}

bool RunKeys::wellFormed(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace zv::server
