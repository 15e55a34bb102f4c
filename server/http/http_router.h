#pragma once
// The service's HTTP interface as its handlers see it: a read request, the answer they give, and
// the table of routes that says which handler answers a request and on which threads it runs.
// Nothing here knows sockets; the server (http_server.h) reads, dispatches and writes.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::server {

class WorkPool;

/// One request, fully read: head and body within their limits and deadline.
struct HttpRequest {
    std::string method;                                       ///< "GET", "POST", ...
    std::string path;                                         ///< percent-decoded, without the query
    std::string query;                                        ///< as sent, after '?'; empty when none
    std::vector<std::pair<std::string, std::string>> headers; ///< in the order sent
    std::string body;
    std::string peer; ///< the client's address

    /// The first header named `name` (compared case-insensitively); empty when absent.
    std::string_view header(std::string_view name) const;
};

/// The answer to one request. The server adds Content-Length and Connection.
struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; ///< further headers, e.g. Retry-After

    /// A 200 answer of a JSON body.
    static HttpResponse json(std::string body);
    /// A refusal in the API's error shape, {"code": ..., "message": ...}, with a Retry-After
    /// header when `retryAfter` is positive.
    static HttpResponse error(int status, std::string_view code, std::string_view message,
                              int retryAfter = 0);
};

/// Answers one request. Runs on the route's pool, or on an I/O thread when the route has none.
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

/// Which handler answers a method and path. Exact paths win; otherwise the longest prefix route
/// whose prefix starts the path (a prefix ends in '/'). Anything else is 404 "NotFound".
class Router {
public:
    /// A handler and where it runs.
    struct Route {
        HttpHandler handler;
        WorkPool* pool = nullptr; ///< null: on the I/O thread, for work that never waits
        size_t maxBody = 0;       ///< the body's limit; 0: the server's own
        int index = 0;            ///< the route's number, in the order added (metrics count by it)
    };

    /// Answers `method` `path` with `handler`. Work that may wait (the database, hashing, files
    /// on a slow disk) names the pool it runs on; without a pool the handler must not block.
    /// A route may take larger bodies than the server's limit (`maxBody`; 0 keeps that limit).
    void add(std::string method, std::string path, HttpHandler handler, WorkPool* pool = nullptr,
             size_t maxBody = 0);
    /// Answers every path under `prefix` (which ends in '/') that no exact route takes.
    void addPrefix(std::string method, std::string prefix, HttpHandler handler, WorkPool* pool = nullptr);

    /// The route of a request; null when none takes it.
    const Route* find(std::string_view method, std::string_view path) const;
    /// The largest body a route takes beyond `serverLimit`, or `serverLimit`.
    size_t largestBody(size_t serverLimit) const;
    /// Each route's name by its number: its path, or its prefix followed by "*".
    std::vector<std::string> names() const;

private:
    struct Entry {
        std::string method;
        std::string path;
        bool prefix;
        Route route;
    };
    std::vector<Entry> entries_;
};

} // namespace zv::server
