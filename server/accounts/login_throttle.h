#pragma once

#include "server/accounts/brakes.h"
#include "server/store/store.h"

#include <cstdint>
#include <string>

namespace zv::server {

/// Slows down password guessing. An attempt is counted before its password is checked, in the
/// store's brake counters, so parallel requests and other service processes on one database
/// never check more passwords than the brakes allow. Two brakes (see Brakes): a tight one per
/// address and source, and a looser one per address alone, so that one stranger's guesses
/// cannot lock the owner out.
class LoginThrottle {
public:
    /// Keeps its counts in `store`.
    explicit LoginThrottle(Store& store) : store_(store) {}

    /// Takes one attempt at the password of `address` from `source` at `now`: 0 = go ahead (it
    /// is counted as a failure until `matched` or `unchecked`); otherwise the seconds the caller
    /// must wait, and nothing is counted.
    std::int64_t admit(const std::string& address, const std::string& source, std::int64_t now);
    /// The admitted attempt matched: forgets the failures of `address` from `source`, and the
    /// address gets the attempt back.
    void matched(const std::string& address, const std::string& source, std::int64_t now);
    /// The admitted attempt was never checked (hashing busy, the database failed): gives it back.
    void unchecked(const std::string& address, const std::string& source, std::int64_t now);
    /// A password reset from `source`: forgets the failures of `address` from there and from
    /// anywhere; other sources' failures stay.
    void reset(const std::string& address, const std::string& source, std::int64_t now);

private:
    /// Changes the two counters of `address` and `source` with `change`(pair, address).
    template <class Change>
    void adjust(const std::string& address, const std::string& source, std::int64_t now, Change change);

    Store& store_;
};

} // namespace zv::server
