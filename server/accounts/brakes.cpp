#include "server/accounts/brakes.h"

#include "server/http/client_address.h"

#include <algorithm>

namespace zv::server {

std::int64_t BrakeRule::waitFor(const BrakeCount& count, std::int64_t now) const {
    if (window > 0) {
        if (count.attempts < free || now >= count.firstAt + window) return 0;
        return count.firstAt + window - now;
    }
    if (count.attempts < free) return 0;
    int doublings = std::min(count.attempts - free + 1, 30);
    std::int64_t wait = std::min<std::int64_t>(std::int64_t{1} << doublings, maxWait);
    return std::max<std::int64_t>(0, count.lastAt + wait - now);
}

void BrakeRule::take(BrakeCount& count, std::int64_t now) const {
    if (count.attempts == 0 || (window > 0 && now >= count.firstAt + window)) {
        count.attempts = 0;
        count.firstAt = now;
    }
    ++count.attempts;
    count.lastAt = now;
}

std::string Brakes::source(const std::string& peer) {
    auto address = IpAddress::parse(peer);
    return address ? address->source() : peer; // whatever else the layer gave counts as it is
}

BrakeCheck::BrakeCheck(std::vector<Counter> counters, std::int64_t now)
    : counters_(std::move(counters)), now_(now) {}

std::string BrakeCheck::counterName(const BrakeRule& rule, const std::string& subject) {
    return std::string(rule.name) + ' ' + subject;
}

BrakeUpdate BrakeCheck::update() {
    BrakeUpdate update;
    for (const Counter& counter : counters_)
        update.names.push_back(counterName(*counter.rule, counter.subject));
    update.forgetAfter = Brakes::forgetSeconds;
    update.decide = [this](std::vector<BrakeCount>& counts) { return decide(counts); };
    return update;
}

bool BrakeCheck::decide(std::vector<BrakeCount>& counts) {
    wait_ = 0;
    for (size_t i = 0; i < counters_.size(); ++i)
        wait_ = std::max(wait_, counters_[i].rule->waitFor(counts[i], now_));
    if (wait_ > 0) return false;
    for (size_t i = 0; i < counters_.size(); ++i) counters_[i].rule->take(counts[i], now_);
    return true;
}

} // namespace zv::server
