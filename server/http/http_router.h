#pragma once
// The service's HTTP interface as its handlers see it: a read request, the answer they give, and
// the table of routes that says which handler answers a request and on which threads it runs.
// Nothing here knows sockets; the server (http_server.h) reads, dispatches and writes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

/// A stretch of an open file, sent from the disk piece by piece as the client takes it; the file
/// closes with the answer.
class FilePart {
public:
    /// Owns `fd` from now on.
    FilePart(int fd, std::uint64_t offset, std::uint64_t length) : fd_(fd), offset_(offset), length_(length) {}
    FilePart(FilePart&& other) noexcept;
    FilePart& operator=(FilePart&& other) noexcept;
    ~FilePart();

    int fd() const { return fd_; }
    std::uint64_t offset() const { return offset_; }
    std::uint64_t length() const { return length_; } ///< what is left to send
    /// Sends `length` bytes from `offset` instead.
    void narrow(std::uint64_t offset, std::uint64_t length) {
        offset_ = offset;
        length_ = length;
    }
    /// `bytes` of it were sent.
    void advance(std::uint64_t bytes) {
        offset_ += bytes;
        length_ -= bytes;
    }

private:
    int fd_ = -1;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
};

/// The answer to one request. The server adds Content-Length and Connection.
struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    /// Sent instead of `body` when set, and never copied: bytes kept for many answers.
    std::shared_ptr<const std::string> sharedBody;
    /// Sent instead of `body` when set: a file's bytes, read as they are sent.
    std::optional<FilePart> file;
    std::vector<std::pair<std::string, std::string>> headers; ///< further headers, e.g. Retry-After

    /// The bytes of the body, wherever they are.
    std::uint64_t bodySize() const {
        return file ? file->length() : sharedBody ? sharedBody->size() : body.size();
    }

    /// A 200 answer of a JSON body.
    static HttpResponse json(std::string body);
    /// A refusal in the API's error shape, {"code": ..., "message": ...}, with a Retry-After
    /// header when `retryAfter` is positive.
    static HttpResponse error(int status, std::string_view code, std::string_view message,
                              int retryAfter = 0);
};

/// Answers one request. Runs on the route's pool, or on an I/O thread when the route has none.
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
/// Looks at a request's head (its body is empty) before the body is read: a refusal is answered
/// and the connection closed without reading the body; nothing lets it go on. Runs where the
/// route's handler does.
using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
/// Answers a request on the I/O thread when it can without waiting on anything (what it needs
/// is in memory); nothing, and the route's handler answers on its pool.
using QuickHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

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
        HeadCheck checkHead;      ///< null: none; otherwise run before a body still to come is read
        QuickHandler quick;       ///< null: none; otherwise tried first on the I/O thread
    };

    /// Answers `method` `path` with `handler`. Work that may wait (the database, hashing, files
    /// on a slow disk) names the pool it runs on; without a pool the handler must not block.
    /// A route may take larger bodies than the server's limit (`maxBody`; 0 keeps that limit),
    /// and check the head before the body is read (`checkHead`: a ticket, say).
    void add(std::string method, std::string path, HttpHandler handler, WorkPool* pool = nullptr,
             size_t maxBody = 0, HeadCheck checkHead = {});
    /// Lets the route of `method` `path` (added before) try `quick` on the I/O thread first.
    void addQuick(std::string_view method, std::string_view path, QuickHandler quick);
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
