#pragma once

#include "server/http/client_address.h"
#include "server/http/http_router.h"

#include <chrono>
#include <memory>
#include <string>

namespace zv::server {

class HttpObserver;
class Log;

/// What the HTTP server holds to, per request and per client.
struct HttpLimits {
    size_t maxBody = 16 * 1024;                        ///< larger bodies are answered 413 "BodyTooLarge"
    size_t maxHead = 8 * 1024;                         ///< request line and headers together
    std::chrono::milliseconds requestDeadline{10'000}; ///< head and body, from the request's first byte
    std::chrono::milliseconds idleTimeout{5'000};      ///< a kept-alive connection waiting for a request
    std::chrono::milliseconds writeTimeout{5'000};     ///< an answer of which no byte moves for this long
    std::uint64_t largeBodyBudget = 128u << 20; ///< bodies over maxBody read at once, in bytes; more: 503 "Busy"
    int keepAliveRequests = 1000;                      ///< requests per connection, then it closes
    int maxConnections = 16'384;                       ///< open connections in all
    int maxConnectionsPerAddress = 256;                ///< open connections of one client (an IPv6 one by its /64)
    /// Once three quarters of `maxConnections` are open, only clients holding fewer than this
    /// get another: the last quarter stays for newcomers, whatever one host's crowd holds.
    int fewConnections = 8;
    ProxySettings proxies; ///< whose word on the client is taken; a trusted proxy has no per-address cap
};

/// HTTP/1.1 on asynchronous sockets: a few I/O threads read and write every connection, and
/// never wait on anything else. A connection's requests are answered one after another in the
/// order sent (pipelined ones too); each is read within the request deadline, and the handler
/// of its route runs on the route's pool. Connections beyond the caps are answered 503
/// "TooManyConnections" and closed. One line per request at debug level: client, method, path,
/// status and milliseconds.
class HttpServer {
public:
    /// Serves `router`'s routes (which must outlive the server) and logs to `log`.
    HttpServer(const Router& router, const HttpLimits& limits, Log& log);
    /// Stops the server if it runs.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds `address`:`port` (0 picks a free port), shared with other processes when
    /// `reusePort`, and answers the port. Throws std::runtime_error when it cannot.
    int bind(const std::string& address, int port, bool reusePort);
    /// Tells `observer` (which must outlive the server) of every answer and refusal; call
    /// before `start`.
    void observe(HttpObserver& observer);
    /// Accepts and serves connections on `ioThreads` threads.
    void start(int ioThreads);
    /// Stops accepting, finishes the requests already read (their answers close their
    /// connections) for at most `drain`, then closes every connection. The routes' pools must
    /// still run meanwhile.
    void stop(std::chrono::milliseconds drain = std::chrono::milliseconds(10'000));
    /// Connections open now.
    int openConnections() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zv::server
