#include "server/login_throttle.h"

#include <algorithm>

namespace zv::server {

std::int64_t LoginThrottle::waitAfter(const Failures& f) {
    if (f.count < freeFailures) return 0;
    int doublings = std::min(f.count - freeFailures + 1, 9); // 2^9 > 300
    return std::min<std::int64_t>(std::int64_t{1} << doublings, maxWaitSeconds);
}

std::int64_t LoginThrottle::waitSeconds(const std::string& address, std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(address);
    if (it == failures_.end()) return 0;
    return std::max<std::int64_t>(0, it->second.last + waitAfter(it->second) - now);
}

void LoginThrottle::failed(const std::string& address, std::int64_t now) {
    std::lock_guard lock(mutex_);
    if (failures_.size() >= maxTracked) forgetExpired(now);
    Failures& f = failures_[address];
    ++f.count;
    f.last = now;
}

void LoginThrottle::cleared(const std::string& address) {
    std::lock_guard lock(mutex_);
    failures_.erase(address);
}

void LoginThrottle::forgetExpired(std::int64_t now) {
    // An address whose longest wait is over has nothing left to slow down.
    std::erase_if(failures_, [now](const auto& entry) { return entry.second.last + maxWaitSeconds < now; });
    if (failures_.size() < maxTracked) return;
    std::erase_if(failures_, [](const auto& entry) { return entry.second.count < freeFailures; });
    if (failures_.size() >= maxTracked) failures_.clear();
}

} // namespace zv::server
