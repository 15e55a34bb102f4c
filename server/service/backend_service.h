#pragma once

#include "server/service/service_options.h"

#include <memory>

namespace zv::server {

/// The backend service: HTTP on its own threads over one database. Several may run in one
/// process, each with its own port and database.
class BackendService {
public:
    BackendService();
    /// Stops the service if it runs.
    ~BackendService();
    BackendService(const BackendService&) = delete;
    BackendService& operator=(const BackendService&) = delete;

    /// Opens the database and listens; answers the port once requests are being accepted.
    /// Throws std::runtime_error when the database cannot be opened or the port bound.
    int start(const ServiceOptions& options);
    /// Stops accepting, finishes the requests in progress (for at most the options' drain
    /// time), and closes the port and the database.
    void stop();
    /// The port listened on; 0 when stopped.
    int port() const;
    /// The port of the metrics page; 0 when it has none or is stopped.
    int metricsPort() const;

private:
    struct Running;
    std::unique_ptr<Running> running_;
};

} // namespace zv::server
