#pragma once

#include "server/accounts/brakes.h"
#include "server/store/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::server {

/// One attempt at the password of an address: a stranger's, from a source, or that of a device
/// that logged in to the address before (it showed the token that login gave it).
struct LoginAttempt {
    std::string address;
    std::string source;                ///< the caller's source (Brakes::source)
    std::optional<std::string> device; ///< a known device (DeviceTokens::device); none: a stranger
};

/// Slows down password guessing. An attempt is counted before its password is checked, in the
/// store's brake counters, so parallel requests and other service processes on one database
/// never check more passwords than the brakes allow. A stranger meets two brakes (see Brakes): a
/// tight one per address and source, and a looser one per address alone, so that one stranger's
/// guesses cannot lock the owner out. A known device meets only a brake of its own, as tight as
/// a source's: strangers, from however many sources, never hold it.
class LoginThrottle {
public:
    /// Keeps its counts in `store`.
    explicit LoginThrottle(Store& store) : store_(store) {}

    /// Takes `attempt` at `now`: 0 = go ahead (it is counted as a failure until `matched` or
    /// `unchecked`); otherwise the seconds the caller must wait, and nothing is counted.
    std::int64_t admit(const LoginAttempt& attempt, std::int64_t now);
    /// The admitted attempt matched: forgets the failures of its source (or device), and the
    /// address gets the attempt back.
    void matched(const LoginAttempt& attempt, std::int64_t now);
    /// The admitted attempt was never checked (hashing busy, the database failed): gives it back.
    void unchecked(const LoginAttempt& attempt, std::int64_t now);
    /// A password reset from `source`: forgets the failures of `address` from there and from
    /// anywhere; other sources' failures stay (its devices' tokens end with the old password).
    void reset(const std::string& address, const std::string& source, std::int64_t now);

private:
    /// The brakes `attempt` meets, in the order `adjust` hands their counts.
    static std::vector<BrakeCheck::Counter> countersOf(const LoginAttempt& attempt);
    /// Changes the counts of `attempt`'s brakes with `change`(counts).
    template <class Change> void adjust(const LoginAttempt& attempt, std::int64_t now, Change change);

    Store& store_;
};

} // namespace zv::server
