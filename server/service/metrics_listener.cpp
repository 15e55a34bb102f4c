#include "server/service/metrics_listener.h"

namespace zv::server {
namespace {

/// A scraper or two, and an operator's curl: a few connections are plenty.
HttpLimits metricsLimits() {
    HttpLimits limits;
    limits.maxConnections = 64;
    limits.maxConnectionsPerAddress = 16;
    return limits;
}

} // namespace

MetricsListener::MetricsListener(Log& log, std::function<std::string()> page)
    : page_(std::move(page)), http_(router_, metricsLimits(), log) {
    router_.add(
        "GET", "/metrics",
        [this](const HttpRequest&) {
            HttpResponse response;
            response.contentType = contentType;
            response.body = page_();
            return response;
        },
        &scrapes_);
}

int MetricsListener::start(const std::string& address, int port) {
    int bound = http_.bind(address, port, false);
    http_.start(1);
    return bound;
}

} // namespace zv::server
