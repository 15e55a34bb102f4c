#pragma once

#include "server/store/store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zv::server {

/// How one kind of brake counter slows down its callers. A rule has one of two shapes:
/// - in a row (`window` 0): `free` attempts, then each further one must wait 2, 4, 8 ... (at most
///   `maxWait`) seconds after the latest; the count runs until the caller clears it;
/// - per window: at most `free` attempts within `window` seconds of the first of them.
struct BrakeRule {
    const char* name;         ///< names its counters in the store, before their subject
    int free = 0;             ///< attempts without a wait
    std::int64_t window = 0;  ///< seconds of a window; 0 = counted in a row
    std::int64_t maxWait = 0; ///< longest wait of a rule in a row

    /// Seconds a caller must still wait at `now` before `count` admits an attempt; 0 = go ahead.
    std::int64_t waitFor(const BrakeCount& count, std::int64_t now) const;
    /// Counts one attempt at `now`.
    void take(BrakeCount& count, std::int64_t now) const;
};

/// The service's brakes, in one table. One source alone cannot reach the looser cap of an
/// address: slowed by its own brake, it gets at most 14 attempts into any 15 minutes.
struct Brakes {
    // counter names, free attempts, window seconds (0 = in a row), longest wait in a row
    static constexpr BrakeRule loginFrom{"login-from", 5, 0, 300};         ///< one address, one source
    static constexpr BrakeRule login{"login", 30, 15 * 60, 0};             ///< one address, anywhere
    static constexpr BrakeRule loginDevice{"login-device", 5, 0, 300};     ///< one address, one known device
    static constexpr BrakeRule recovery{"recovery", 3, 3600, 0};           ///< mails to one address
    static constexpr BrakeRule recoveryFrom{"recovery-from", 20, 3600, 0}; ///< mails one source asks
    /// New accounts (devices and e-mail registrations) of one source; the service may set its
    /// own number of them (`ServiceOptions::accountsPerSourceHour`).
    static constexpr BrakeRule accountsFrom{"accounts-from", 30, 3600, 0}; ///< `free` is the default only
    static constexpr std::int64_t forgetSeconds = 24 * 3600; ///< a counter idle this long starts afresh

    /// The source a peer address counts as: IPv4 as it is, IPv6 by its /64 network (one
    /// machine easily holds a whole /64), an IPv4 address mapped into IPv6 as the IPv4 one.
    static std::string source(const std::string& peer);
};

/// One attempt checked against several brakes in one store transaction: admitted when every
/// brake admits it, and then counted on each; otherwise refused with the longest of their
/// waits, counting nothing.
class BrakeCheck {
public:
    /// One brake on one subject (an address, a source, or both joined).
    struct Counter {
        const BrakeRule* rule;
        std::string subject;
    };

    /// Checks one attempt at `now` against `counters`.
    BrakeCheck(std::vector<Counter> counters, std::int64_t now);

    /// The store change that decides and counts; valid while this check lives.
    BrakeUpdate update();
    /// After the store ran `update`: seconds to wait; 0 = admitted and counted.
    std::int64_t wait() const { return wait_; }

    /// The name under which `rule` keeps the count of `subject`.
    static std::string counterName(const BrakeRule& rule, const std::string& subject);

private:
    bool decide(std::vector<BrakeCount>& counts);

    std::vector<Counter> counters_;
    std::int64_t now_;
    std::int64_t wait_ = 0;
};

} // namespace zv::server
