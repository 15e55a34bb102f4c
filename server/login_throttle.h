#pragma once

#include "server/store.h"

#include <cstdint>
#include <string>

namespace zv::server {

/// Slows down password guessing for one e-mail address: after `freeFailures` failed logins in a
/// row, each further attempt must wait 2, 4, 8 ... (at most 300) seconds after the last failure.
/// The failures are kept in the store, so every service process on one database sees them.
class LoginThrottle {
public:
    static constexpr int freeFailures = 5;                   ///< failures allowed without a wait
    static constexpr std::int64_t maxWaitSeconds = 300;      ///< longest wait between attempts
    static constexpr std::int64_t forgetSeconds = 24 * 3600; ///< an address idle this long starts afresh

    /// Keeps its counts in `store`.
    explicit LoginThrottle(Store& store) : store_(store) {}

    /// Seconds the caller must still wait before trying `address` at `now`; 0 = go ahead.
    std::int64_t waitSeconds(const std::string& address, std::int64_t now);
    /// Counts a failed login of `address` at `now`.
    void failed(const std::string& address, std::int64_t now);
    /// Forgets the failures of `address` (a successful login or a password reset).
    void cleared(const std::string& address);

private:
    static std::int64_t waitAfter(const LoginFailures& f);

    Store& store_;
};

} // namespace zv::server
