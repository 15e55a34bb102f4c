#pragma once

#include "server/http/http_router.h"
#include "server/http/http_server.h"
#include "server/service/work_pool.h"

#include <functional>
#include <string>

namespace zv::server {

class Log;

/// The metrics page on a listener of its own (`--metrics-listen ADDR:PORT`): `GET /metrics`
/// answers the page in the Prometheus text format, and nothing else is served there. The page
/// is made on a thread of its own, since it may read the database.
class MetricsListener {
public:
    /// Serves what `page` answers, logging to `log`.
    MetricsListener(Log& log, std::function<std::string()> page);

    /// Listens on `address`:`port` (0 picks a free one); answers the port. Throws
    /// std::runtime_error when it cannot.
    int start(const std::string& address, int port);

    /// The content type of the text format.
    static constexpr const char* contentType = "text/plain; version=0.0.4; charset=utf-8";

private:
    std::function<std::string()> page_;
    Router router_;
    WorkPool scrapes_{1, 16};
    HttpServer http_;
};

} // namespace zv::server
