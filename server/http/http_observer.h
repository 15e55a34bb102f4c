#pragma once

#include <chrono>

namespace zv::server {

/// What the HTTP server tells of its work as it goes, for the service's metrics. Calls come
/// from the I/O threads and the routes' pools at once, on the path of every request: an
/// observer keeps them cheap (a few atomic additions, no lock, no allocation).
class HttpObserver {
public:
    /// Why the server refused a connection or a request before any handler saw it.
    enum class Refusal {
        connectionsInAll,      ///< the cap on open connections in all
        connectionsPerAddress, ///< the cap on one client address's connections
        connectionsWhileCrowded, ///< the room kept for clients holding few, while nearly full
        busy,                  ///< the route's pool had as many requests waiting as it takes
        bodyTooLarge,          ///< the body over its route's limit
        headTooLarge,          ///< the head over its limit
        readDeadline,          ///< no whole request within the request deadline
        largeBodies,           ///< as many large bodies being read as their budget holds
    };

    virtual ~HttpObserver() = default;
    /// An answer went out: `route` is the number of the route that took the request
    /// (Router::Route::index), -1 when none did; `took` runs from the request's first byte.
    virtual void answered(int route, int status, std::chrono::steady_clock::duration took) = 0;
    /// A connection or request was refused.
    virtual void refused(Refusal why) = 0;
};

} // namespace zv::server
