#include "server/login_throttle.h"

#include <algorithm>

namespace zv::server {

std::int64_t LoginThrottle::waitAfter(const LoginFailures& f) {
    if (f.count < freeFailures) return 0;
    int doublings = std::min(f.count - freeFailures + 1, 9); // 2^9 > 300
    return std::min<std::int64_t>(std::int64_t{1} << doublings, maxWaitSeconds);
}

std::int64_t LoginThrottle::waitSeconds(const std::string& address, std::int64_t now) {
    LoginFailures f = store_.loginFailures(address);
    if (f.count == 0) return 0;
    return std::max<std::int64_t>(0, f.last + waitAfter(f) - now);
}

void LoginThrottle::failed(const std::string& address, std::int64_t now) {
    store_.countLoginFailure(address, now, forgetSeconds);
}

void LoginThrottle::cleared(const std::string& address) {
    // Most logins follow no failure: a read spares them a write.
    if (store_.loginFailures(address).count > 0) store_.clearLoginFailures(address);
}

} // namespace zv::server
