#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zv::server {

/// Slows down password guessing for one e-mail address: after `freeFailures` failed logins in a
/// row, each further attempt must wait 2, 4, 8 ... (at most 300) seconds after the last failure.
class LoginThrottle {
public:
    static constexpr int freeFailures = 5;              ///< failures allowed without a wait
    static constexpr std::int64_t maxWaitSeconds = 300; ///< longest wait between attempts
    static constexpr size_t maxTracked = 100000;        ///< addresses remembered at once

    /// Seconds the caller must still wait before trying `address` at `now`; 0 = go ahead.
    std::int64_t waitSeconds(const std::string& address, std::int64_t now);
    /// Counts a failed login of `address` at `now`.
    void failed(const std::string& address, std::int64_t now);
    /// Forgets the failures of `address` (a successful login or a password reset).
    void cleared(const std::string& address);

private:
    struct Failures {
        int count = 0;
        std::int64_t last = 0;
    };
    static std::int64_t waitAfter(const Failures& f);
    void forgetExpired(std::int64_t now);

    std::unordered_map<std::string, Failures> failures_;
    std::mutex mutex_;
};

} // namespace zv::server
