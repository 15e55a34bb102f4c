#include "server/accounts/login_throttle.h"

namespace zv::server {
namespace {

std::string pairOf(const std::string& address, const std::string& source) { return address + ' ' + source; }

void giveBack(BrakeCount& count) {
    if (count.attempts > 0) --count.attempts;
}

} // namespace

std::int64_t LoginThrottle::admit(const std::string& address, const std::string& source, std::int64_t now) {
    BrakeCheck check({{&Brakes::loginFrom, pairOf(address, source)}, {&Brakes::login, address}}, now);
    store_.updateBrakes(check.update(), now);
    return check.wait();
}

template <class Change>
void LoginThrottle::adjust(const std::string& address, const std::string& source, std::int64_t now,
                           Change change) {
    BrakeUpdate update;
    update.names = {BrakeCheck::counterName(Brakes::loginFrom, pairOf(address, source)),
                    BrakeCheck::counterName(Brakes::login, address)};
    update.forgetAfter = Brakes::forgetSeconds;
    update.decide = [&](std::vector<BrakeCount>& counts) {
        change(counts[0], counts[1]);
        return true;
    };
    store_.updateBrakes(update, now);
}

void LoginThrottle::matched(const std::string& address, const std::string& source, std::int64_t now) {
    adjust(address, source, now, [](BrakeCount& pair, BrakeCount& anywhere) {
        pair = {};
        giveBack(anywhere);
    });
}

void LoginThrottle::unchecked(const std::string& address, const std::string& source, std::int64_t now) {
    adjust(address, source, now, [](BrakeCount& pair, BrakeCount& anywhere) {
        giveBack(pair);
        giveBack(anywhere);
    });
}

void LoginThrottle::reset(const std::string& address, const std::string& source, std::int64_t now) {
    adjust(address, source, now, [](BrakeCount& pair, BrakeCount& anywhere) { pair = anywhere = {}; });
}

} // namespace zv::server
