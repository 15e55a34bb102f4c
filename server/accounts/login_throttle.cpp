#include "server/accounts/login_throttle.h"

namespace zv::server {
namespace {

void giveBack(BrakeCount& count) {
    if (count.attempts > 0) --count.attempts;
}

} // namespace

std::vector<BrakeCheck::Counter> LoginThrottle::countersOf(const LoginAttempt& attempt) {
    if (attempt.device) return {{&Brakes::loginDevice, attempt.address + ' ' + *attempt.device}};
    return {{&Brakes::loginFrom, attempt.address + ' ' + attempt.source}, {&Brakes::login, attempt.address}};
}

std::int64_t LoginThrottle::admit(const LoginAttempt& attempt, std::int64_t now) {
    BrakeCheck check(countersOf(attempt), now);
    store_.updateBrakes(check.update(), now);
    return check.wait();
}

template <class Change> void LoginThrottle::adjust(const LoginAttempt& attempt, std::int64_t now, Change change) {
    BrakeUpdate update;
    for (const BrakeCheck::Counter& counter : countersOf(attempt))
        update.names.push_back(BrakeCheck::counterName(*counter.rule, counter.subject));
    update.forgetAfter = Brakes::forgetSeconds;
    update.decide = [&](std::vector<BrakeCount>& counts) {
        change(counts);
        return true;
    };
    store_.updateBrakes(update, now);
}

void LoginThrottle::matched(const LoginAttempt& attempt, std::int64_t now) {
    adjust(attempt, now, [](std::vector<BrakeCount>& counts) {
        counts[0] = {}; // the source's (or the device's) failures
        if (counts.size() > 1) giveBack(counts[1]);
    });
}

void LoginThrottle::unchecked(const LoginAttempt& attempt, std::int64_t now) {
    adjust(attempt, now, [](std::vector<BrakeCount>& counts) {
        for (BrakeCount& count : counts) giveBack(count);
    });
}

void LoginThrottle::reset(const std::string& address, const std::string& source, std::int64_t now) {
    adjust({address, source, std::nullopt}, now, [](std::vector<BrakeCount>& counts) {
        for (BrakeCount& count : counts) count = {};
    });
}

} // namespace zv::server
