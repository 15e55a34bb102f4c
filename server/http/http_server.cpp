#include "server/http/http_server.h"

#include "server/http/http_observer.h"

#include "server/service/log.h"
#include "server/service/work_pool.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/status.hpp>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace zv::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int listenBacklog = 1024;
constexpr size_t firstRead = 512;        // bytes asked for while a connection waits for a request
constexpr size_t drainLimit = 64 * 1024; // bytes read and dropped before a refused connection closes
constexpr auto drainTime = std::chrono::seconds(1);
constexpr int maxRefusing = 1024; // refused connections being answered at once; more just close
constexpr int reservedFiles = 64; // open files kept for the database, logs and the listener
constexpr auto acceptRetry = std::chrono::milliseconds(50);
constexpr auto sweepEvery = std::chrono::milliseconds(20); // how late a deadline may be noticed
// Closes per sweep at most: 10,000 connections opened at once also expire at once, and closing
// them in one go would hold up the loop's other connections for tens of milliseconds.
constexpr int sweepCloses = 200;

/// A request body in a string that grows as its bytes arrive: a head that names a length of
/// megabytes reserves nothing ahead, so a connection holds what it was sent and no more.
struct GrowingBody {
    using value_type = std::string;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
        void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
        template <class Buffers> size_t put(const Buffers& buffers, beast::error_code& ec) {
            ec = {};
            const size_t size = asio::buffer_size(buffers), at = body_.size();
            body_.resize(at + size); // grows by doubling: amortised
            return asio::buffer_copy(asio::buffer(body_.data() + at, size), buffers);
        }
        void finish(beast::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
    };
};
using RequestParser = http::request_parser<GrowingBody>;

/// Decodes %XX escapes; a malformed escape stays as sent.
std::string percentDecoded(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int high = 0, low = 0;
        if (text[i] == '%' && i + 2 < text.size() && (high = hex(text[i + 1])) >= 0 &&
            (low = hex(text[i + 2])) >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

/// Open connections in all and per client. A client is its source (an IPv6 one by its /64); a
/// trusted proxy, counted under the empty source, holds any number.
class Admission {
public:
    explicit Admission(const HttpLimits& limits) : limits_(limits) {}

    /// Counts a new connection of `source`; false, with the reason and its cause, when a cap is
    /// reached.
    bool admit(const std::string& source, const char*& refusal, HttpObserver::Refusal& cause) {
        std::lock_guard lock(mutex_);
        if (total_ >= limits_.maxConnections) {
            refusal = "the service holds all the connections it can; try again shortly";
            cause = HttpObserver::Refusal::connectionsInAll;
            return false;
        }
        if (!source.empty() && !room(source, refusal, cause)) return false;
        ++total_;
        return true;
    }
    /// Counts a connection admitted as a trusted proxy's as `source`'s (its PROXY header named
    /// the client); false, with the reason, when that client is at a cap. It stays counted as
    /// the proxy's until released.
    bool readmit(const std::string& source, const char*& refusal, HttpObserver::Refusal& cause) {
        std::lock_guard lock(mutex_);
        return room(source, refusal, cause);
    }
    /// Connections counted now.
    int open() {
        std::lock_guard lock(mutex_);
        return total_;
    }
    /// Forgets a connection that `admit` (and `readmit` for this source) counted.
    void release(const std::string& source) {
        std::lock_guard lock(mutex_);
        --total_;
        if (source.empty()) return;
        auto it = perSource_.find(source);
        if (it != perSource_.end() && --it->second <= 0) perSource_.erase(it);
    }

private:
    /// Counts one more of `source` unless it is at its cap, or the service is crowded and it
    /// holds more than a few.
    bool room(const std::string& source, const char*& refusal, HttpObserver::Refusal& cause) {
        auto it = perSource_.find(source);
        int mine = it == perSource_.end() ? 0 : it->second;
        if (mine >= limits_.maxConnectionsPerAddress) {
            refusal = "too many connections from this address; close some and try again";
            cause = HttpObserver::Refusal::connectionsPerAddress;
            return false;
        }
        if (mine >= limits_.fewConnections && total_ >= limits_.maxConnections - limits_.maxConnections / 4) {
            refusal = "the service is nearly full and this address holds many connections; close some and try again";
            cause = HttpObserver::Refusal::connectionsWhileCrowded;
            return false;
        }
        ++perSource_[source];
        return true;
    }

    const HttpLimits& limits_;
    std::mutex mutex_;
    int total_ = 0;
    std::unordered_map<std::string, int> perSource_;
};

IpAddress addressOf(const tcp::endpoint& endpoint) {
    const asio::ip::address address = endpoint.address();
    if (address.is_v4()) {
        auto bytes = address.to_v4().to_bytes();
        return IpAddress::fromBytes(bytes.data(), bytes.size());
    }
    auto bytes = address.to_v6().to_bytes();
    return IpAddress::fromBytes(bytes.data(), bytes.size());
}

} // namespace

class HttpServer::Impl {
public:
    class Connection;

    /// An I/O thread's event loop and the connections it serves. Every 20 ms it closes those
    /// past their deadline: one timer for all of them, none per read or write.
    struct Loop {
        struct Listed {
            Clock::time_point deadline; ///< max while none runs, or while the handler works
            Connection* connection;
        };
        std::vector<Listed> open; // touched on this loop's thread only; side by side for the sweep
        asio::io_context io{1};   // destroyed before `open`: its handlers own connections
        asio::steady_timer sweeper{io};
        void sweep();
    };

    Impl(const Router& router, const HttpLimits& limits, Log& log)
        : router(router), limits(limits), log(log), admission(this->limits), loops(firstLoop()),
          acceptor(acceptLoop()), acceptPause(acceptLoop()) {}

    static std::vector<std::unique_ptr<Loop>> firstLoop() {
        std::vector<std::unique_ptr<Loop>> first;
        first.push_back(std::make_unique<Loop>());
        return first;
    }

    const Router& router;
    HttpLimits limits;
    Log& log;
    Admission admission;
    HttpObserver* observer = nullptr; // told of every answer and refusal, when set
    std::atomic<int> busy{0};     // requests begun (a first byte came) and not yet answered
    std::atomic<int> refusing{0}; // refused connections still being answered
    std::atomic<int> connections{0};    // open, admitted or not
    std::atomic<int> connectionPeak{0}; // the most open since memory was last given back
    std::atomic<std::uint64_t> largeBodies{0}; // bytes reserved by large bodies being read
    std::atomic<bool> stopping{false};
    EverySecond acceptTrouble;
    EverySecond refusals;
    EverySecond proxyTrouble;
    // One event loop per I/O thread, so that a connection's handlers never run at once and no
    // thread hands work to another. Destroyed before the members above: their pending handlers
    // own the connections. The first also accepts.
    std::vector<std::unique_ptr<Loop>> loops;
    tcp::acceptor acceptor;
    asio::steady_timer acceptPause;
    asio::steady_timer trimmer{acceptLoop()};
    size_t nextLoop = 0;
    std::vector<std::thread> threads;

    asio::io_context& acceptLoop() { return loops.front()->io; }

    void accept();
    void accepted(Loop& loop, beast::error_code ec, tcp::socket socket);
    void refused(HttpObserver::Refusal why) {
        if (observer) observer->refused(why);
    }

    /// Counts a connection in.
    void opened() {
        int now = ++connections, peak = connectionPeak.load();
        while (now > peak && !connectionPeak.compare_exchange_weak(peak, now)) {
        }
    }
    /// Takes `bytes` of the budget of large bodies; false when they do not fit.
    bool reserveLargeBody(std::uint64_t bytes) {
        std::uint64_t held = largeBodies.load();
        do {
            if (held + bytes > limits.largeBodyBudget) return false;
        } while (!largeBodies.compare_exchange_weak(held, held + bytes));
        return true;
    }
    /// Once a second: when a crowd has gone (half of the connections or more closed since the
    /// peak, and some hundreds), the freed memory goes back to the system. The allocator would
    /// otherwise keep the pages the crowd's connections held, for good.
    void trimAfterCrowds() {
        trimmer.expires_after(std::chrono::seconds(1));
        trimmer.async_wait([this](beast::error_code ec) {
            if (ec) return;
            int now = connections, peak = connectionPeak;
            if (peak - now >= crowdGone && now <= peak / 2) {
                malloc_trim(0);
                connectionPeak = now;
            }
            trimAfterCrowds();
        });
    }
    static constexpr int crowdGone = 256;
};

/// One client connection: reads a request, has it answered, writes the answer, and so on; one
/// request at a time, so pipelined requests are answered in order. Only one thread acts for a
/// connection at a time: its I/O thread while it reads and writes, the pool's thread while its
/// handler runs. That thread also sends the answer, so the client does not wait for the hand-back.
class HttpServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    /// A connection of `peer`, counted under `source` when `admitted`.
    Connection(Impl& server, Loop& loop, tcp::socket socket, IpAddress peer, std::string source, bool admitted)
        : server_(server), loop_(loop), socket_(std::move(socket)),
          buffer_(server.limits.maxHead + ProxyHeader::maxLength + readChunk), peer_(peer), client_(peer),
          source_(std::move(source)), admitted_(admitted) {
        beast::error_code ignored;
        socket_.native_non_blocking(true, ignored); // answers go out with send and sendfile, never waiting
        server_.opened();
    }
    /// Runs on the loop's thread (or once the loops have stopped): the last owner is always one
    /// of its handlers.
    ~Connection() {
        if (slot_ != unlisted) {
            loop_.open[slot_] = loop_.open.back();
            loop_.open[slot_].connection->slot_ = slot_;
            loop_.open.pop_back();
        }
        if (admitted_) server_.admission.release(source_);
        if (refused_) --server_.refusing;
        if (reserved_ > 0) server_.largeBodies -= reserved_;
        endRequest(); // a request the client or a deadline left unfinished
        --server_.connections;
    }

    /// Serves requests until the client leaves or a limit ends the connection.
    void serve() {
        list();
        if (server_.limits.proxies.proxyProtocol && server_.limits.proxies.trusts(peer_)) return readProxyHeader();
        waitForRequest();
    }

    /// Answers that the connection is refused, then closes it.
    void refuse(const char* why) {
        list();
        answerRefused(why);
    }

    /// Closes the connection: its deadline has passed (the sweep's call).
    void expire() {
        timedOut_ = true;
        beast::error_code ignored;
        socket_.close(ignored); // what waits on the socket ends with operation_aborted
    }

private:
    static constexpr size_t readChunk = 4096;
    static constexpr size_t unlisted = SIZE_MAX;
    /// How far an attempt to send got.
    enum class Progress { done, blocked, failed };

    void answerRefused(const char* why) {
        refused_ = true;
        ++server_.refusing;
        keepAlive_ = false;
        write(HttpResponse::error(503, "TooManyConnections", why, 1));
    }

    /// A trusted proxy's connection first names its client in a PROXY header, within the
    /// request deadline; the connection then counts as that client's. A connection without a
    /// whole, well-formed header is closed unanswered: its bytes are not HTTP.
    void readProxyHeader() {
        if (loop_.open[slot_].deadline == Clock::time_point::max()) deadlineIn(server_.limits.requestDeadline);
        auto bytes = buffer_.data();
        ProxyHeader header =
            ProxyHeader::read(std::string_view(static_cast<const char*>(bytes.data()), bytes.size()));
        if (header.outcome == ProxyHeader::Outcome::malformed) {
            if (server_.proxyTrouble.due())
                server_.log.write(LogLevel::warning, "closed a connection from the proxy " + peer_.text() + ": " +
                                                         header.problem);
            return;
        }
        if (header.outcome == ProxyHeader::Outcome::incomplete) {
            socket_.async_read_some(buffer_.prepare(ProxyHeader::maxLength - buffer_.size()),
                                    [self = shared_from_this()](beast::error_code ec, size_t bytes) {
                                        if (ec) return; // gone, or too slow
                                        self->buffer_.commit(bytes);
                                        self->readProxyHeader();
                                    });
            return;
        }
        buffer_.consume(header.length);
        if (header.source) client_ = *header.source;
        if (!server_.limits.proxies.trusts(client_)) {
            const char* refusal = nullptr;
            HttpObserver::Refusal cause{};
            if (!server_.admission.readmit(client_.source(), refusal, cause)) {
                server_.refused(cause);
                if (server_.refusals.due())
                    server_.log.write(LogLevel::warning, std::string("refusing connections: ") + refusal);
                return answerRefused(refusal);
            }
            source_ = client_.source();
        }
        waitForRequest();
    }

    void list() {
        slot_ = loop_.open.size();
        loop_.open.push_back({Clock::time_point::max(), this});
    }
    void deadlineIn(std::chrono::milliseconds time) { loop_.open[slot_].deadline = Clock::now() + time; }
    void noDeadline() { loop_.open[slot_].deadline = Clock::time_point::max(); }

    /// Idle: a kept-alive connection waits at most the idle time for a request's first byte.
    void waitForRequest() {
        if (buffer_.size() > 0) return readRequest(); // pipelined: the next request is already here
        deadlineIn(server_.limits.idleTimeout);
        socket_.async_read_some(buffer_.prepare(firstRead),
                                [self = shared_from_this()](beast::error_code ec, size_t bytes) {
                                    if (ec) return; // gone, or idle too long
                                    self->buffer_.commit(bytes);
                                    self->readRequest();
                                });
    }

    /// The head, then the body, must arrive by one deadline from the first byte on.
    void readRequest() {
        started_ = Clock::now();
        // From its first byte a request is under way: a stop waits for its answer.
        if (!inRequest_) {
            inRequest_ = true;
            ++server_.busy;
        }
        request_ = HttpRequest();
        route_ = nullptr;
        headChecked_ = false;
        headOnly_ = false;
        wantsContinue_ = false;
        bodyLimit_ = server_.limits.maxBody;
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits.maxHead));
        // The route's own limit is held once the head names it (`headRead`).
        parser_->body_limit(server_.router.largestBody(server_.limits.maxBody));
        readBy_ = started_ + server_.limits.requestDeadline;
        loop_.open[slot_].deadline = readBy_;
        parse();
    }

    /// Parses what has arrived; reads more while the request is not whole.
    void parse() {
        while (buffer_.size() > 0) {
            if (!headChecked_ && foldedHead())
                return badRequest("a header line continues on the next line (obsolete line folding)");
            beast::error_code ec;
            size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (ec && ec != http::error::need_more) return unreadable(ec);
            if (!headChecked_ && parser_->is_header_done()) {
                headChecked_ = true;
                if (!headRead()) return;
            }
            if (parser_->is_done()) return dispatch();
            if (ec == http::error::need_more || used == 0) break;
        }
        size_t room = std::min(readChunk, buffer_.max_size() - buffer_.size());
        if (room == 0) return badRequest("the request could not be read");
        socket_.async_read_some(buffer_.prepare(room),
                                [self = shared_from_this()](beast::error_code ec, size_t bytes) {
                                    if (ec) return self->unreadable(ec);
                                    self->buffer_.commit(bytes);
                                    self->parse();
                                });
    }

    /// True when the head that has arrived whole continues a header line on the next one (a line
    /// that starts with a space or a tab): the parser would join them, a proxy in front might not.
    bool foldedHead() const {
        std::string_view bytes(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        size_t end = bytes.find("\r\n\r\n");
        if (end == std::string_view::npos) return false; // checked once it is whole
        std::string_view head = bytes.substr(0, end + 2);
        for (size_t line = head.find('\n'); line != std::string_view::npos && line + 1 < head.size();
             line = head.find('\n', line + 1))
            if (head[line + 1] == ' ' || head[line + 1] == '\t') return true;
        return false;
    }

    /// Checks a head: its framing, its route, its size and, for a body still to come, the
    /// route's check of the head. False when the request is answered (refused) or waits for the
    /// check or a 100 Continue; nothing of a body still to come is read before then.
    bool headRead() {
        const auto& head = parser_->get();
        request_.method = std::string(head.method_string());
        std::string_view target(head.target().data(), head.target().size());
        size_t query = target.find('?');
        request_.path = percentDecoded(target.substr(0, query));
        request_.query =
            query == std::string_view::npos ? std::string() : std::string(target.substr(query + 1));
        request_.peer = requestClient(head);
        for (const auto& field : head)
            request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        if (const char* problem = framingProblem(head)) {
            badRequest(problem);
            return false;
        }
        // A HEAD is answered as its GET would be, without the body.
        headOnly_ = request_.method == "HEAD";
        findRoute();
        parser_->body_limit(bodyLimit_);
        if (auto length = parser_->content_length(); length && *length > bodyLimit_) {
            tooLarge();
            return false;
        }
        // Every body the service takes is JSON. A form or plain text a web page may send across
        // sites without asking first: such a request never reaches a route.
        if (route_ && request_.method == "POST" && !jsonType(head[http::field::content_type])) {
            keepAlive_ = false; // its body is never read
            write(HttpResponse::error(415, "UnsupportedMediaType",
                                      "the body must be sent as Content-Type: application/json"));
            return false;
        }
        // A body already here in whole costs nothing more to read (a small one, pipelined).
        auto length = parser_->content_length();
        if (parser_->is_done() || (length && buffer_.size() >= *length)) return true;
        if (!route_) {
            keepAlive_ = false; // its body is never read
            write(HttpResponse::error(404, "NotFound", "no such endpoint"));
            return false;
        }
        wantsContinue_ = beast::iequals(head[http::field::expect], "100-continue");
        if (route_->checkHead) {
            checkHead();
            return false;
        }
        return bodyMayCome();
    }

    /// The route of the request whose head is read, and its body's limit.
    void findRoute() {
        route_ = server_.router.find(headOnly_ ? "GET" : request_.method, request_.path);
        bodyLimit_ = route_ && route_->maxBody ? route_->maxBody : server_.limits.maxBody;
    }

    /// "application/json", in any case, with or without parameters ("; charset=utf-8").
    static bool jsonType(beast::string_view value) {
        std::string_view type(value.data(), value.size());
        type = type.substr(0, type.find(';'));
        while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
        while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
        return beast::iequals(beast::string_view(type.data(), type.size()), "application/json");
    }

    /// The body may be read: a large one once it has room in the budget of large bodies, after
    /// a 100 Continue when the client waits for one. False when that is answered or waited for.
    bool bodyMayCome() {
        const std::uint64_t expected = parser_->content_length().value_or(bodyLimit_);
        if (expected > server_.limits.maxBody) {
            if (!server_.reserveLargeBody(expected)) {
                server_.refused(HttpObserver::Refusal::largeBodies);
                keepAlive_ = false;
                write(HttpResponse::error(503, "Busy", "the service is reading as many large bodies as it has room for; try again shortly", 1));
                return false;
            }
            reserved_ = expected;
        }
        if (!wantsContinue_) return true;
        static constexpr std::string_view goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(socket_, asio::buffer(goOn.data(), goOn.size()),
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                              if (!ec) self->parse();
                          });
        return false;
    }

    /// Runs the route's check of the head where its handler runs; the request deadline stops
    /// meanwhile, as for a handler.
    void checkHead() {
        noDeadline();
        if (!route_->pool) return checked(runCheck());
        bool queued = route_->pool->submit([self = shared_from_this()]() mutable {
            auto refusal = self->runCheck();
            auto loop = self->socket_.get_executor();
            asio::post(loop, [self = std::move(self), refusal = std::move(refusal)]() mutable {
                self->checked(std::move(refusal));
            });
        });
        if (!queued) {
            server_.refused(HttpObserver::Refusal::busy);
            keepAlive_ = false;
            write(HttpResponse::error(503, "Busy", "the service is saturated; try again shortly", 1));
        }
    }

    std::optional<HttpResponse> runCheck() {
        try {
            return route_->checkHead(request_);
        } catch (const std::exception& failure) {
            server_.log.write(LogLevel::error, request_.path + " failed: " + failure.what());
            return HttpResponse::error(500, "InternalError", "the service failed to answer; see its log");
        }
    }

    /// Back on the I/O thread: the head was checked. A refusal closes the connection unread.
    void checked(std::optional<HttpResponse> refusal) {
        if (refusal) {
            keepAlive_ = false;
            return write(std::move(*refusal));
        }
        loop_.open[slot_].deadline = readBy_;
        if (bodyMayCome()) parse();
    }

    /// Who sent the request: the connection's client, or, from a trusted proxy, the client its
    /// forwarding header names.
    std::string requestClient(const RequestParser::value_type& head) const {
        const ProxySettings& proxies = server_.limits.proxies;
        if (!proxies.trusts(client_)) return client_.text();
        const char* name = proxies.header == ForwardedHeader::forwarded ? "Forwarded" : "X-Forwarded-For";
        std::vector<std::string_view> forwarded;
        for (const auto& field : head)
            if (beast::iequals(field.name_string(), name))
                forwarded.emplace_back(field.value().data(), field.value().size());
        return proxies.client(client_, forwarded).text();
    }

    /// A head whose body length could be read two ways is refused: a proxy in front might read
    /// it the other way and see a different request.
    static const char* framingProblem(const RequestParser::value_type& head) {
        size_t lengths = head.count(http::field::content_length);
        size_t encodings = head.count(http::field::transfer_encoding);
        size_t hosts = head.count(http::field::host);
        if (hosts > 1 || (hosts == 0 && head.version() >= 11)) return "an HTTP/1.1 request names its Host once";
        if (lengths > 1) return "the request has more than one Content-Length";
        if (lengths == 1 && head[http::field::content_length].find(',') != beast::string_view::npos)
            return "the request has more than one Content-Length";
        if (lengths == 1 && encodings > 0) return "the request has both Content-Length and Transfer-Encoding";
        if (encodings > 1 ||
            (encodings == 1 && !beast::iequals(head[http::field::transfer_encoding], "chunked")))
            return "the only Transfer-Encoding taken is chunked";
        return nullptr;
    }

    /// A request that could not be read: the client left, the deadline passed, or it broke a rule.
    void unreadable(beast::error_code ec) {
        if (ec == http::error::body_limit) {
            if (!headChecked_) {
                // The parser met a Content-Length past every route's limit in the head: the
                // answer names the limit of the request's own route.
                const auto& head = parser_->get();
                std::string_view target(head.target().data(), head.target().size());
                request_.method = std::string(head.method_string());
                request_.path = percentDecoded(target.substr(0, target.find('?')));
                headOnly_ = request_.method == "HEAD";
                findRoute();
            }
            return tooLarge();
        }
        if (ec == http::error::header_limit) {
            server_.refused(HttpObserver::Refusal::headTooLarge);
            return badRequest("the request head is over 8 KiB");
        }
        if (timedOut_) {
            server_.refused(HttpObserver::Refusal::readDeadline);
            if (server_.log.enabled(LogLevel::debug))
                server_.log.write(LogLevel::debug, "closed a connection from " + clientText() +
                                                       ": no whole request within the deadline");
            return;
        }
        if (ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::operation_aborted)
            return;
        badRequest("the request could not be read");
    }

    void tooLarge() {
        server_.refused(HttpObserver::Refusal::bodyTooLarge);
        keepAlive_ = false;
        write(HttpResponse::error(413, "BodyTooLarge",
                                  "the body is over " + std::to_string(bodyLimit_ / 1024) + " KiB"));
    }

    void badRequest(const char* problem) {
        keepAlive_ = false;
        write(HttpResponse::error(400, "BadRequest", problem));
    }

    /// Runs the request's handler where its route says.
    void dispatch() {
        auto& message = parser_->get();
        if (message.body().size() > bodyLimit_) return tooLarge(); // a chunked body past its route's limit
        request_.body = std::move(message.body());
        keepAlive_ = message.keep_alive() && ++served_ < server_.limits.keepAliveRequests;
        oldClient_ = message.version() < 11;
        parser_.reset();
        noDeadline(); // the handler's time is the pool's to bound

        if (!route_) return write(HttpResponse::error(404, "NotFound", "no such endpoint"));
        if (!route_->pool) return write(run());
        if (route_->quick) {
            // What needs no waiting is answered here, without a hand-over to the pool and back.
            std::optional<HttpResponse> answer;
            try {
                answer = route_->quick(request_);
            } catch (const std::exception&) {
                // The pool's handler meets the same and answers it.
            }
            if (answer) return write(std::move(*answer));
        }
        // The pool's thread sends the answer itself; the I/O thread only takes the connection back.
        bool queued = route_->pool->submit([self = shared_from_this()]() mutable {
            Progress progress = self->send(self->run());
            auto loop = self->socket_.get_executor();
            asio::post(loop, [self = std::move(self), progress] { self->sent(progress); }); // let go here
        });
        if (!queued) {
            server_.refused(HttpObserver::Refusal::busy);
            write(HttpResponse::error(503, "Busy", "the service is saturated; try again shortly", 1));
        }
    }

    HttpResponse run() {
        try {
            return route_->handler(request_);
        } catch (const std::exception& failure) {
            server_.log.write(LogLevel::error, request_.path + " failed: " + failure.what());
            return HttpResponse::error(500, "InternalError", "the service failed to answer; see its log");
        }
    }

    /// Answers on the I/O thread.
    void write(HttpResponse answer) { sent(send(std::move(answer))); }

    /// Sends what the socket takes at once (a small answer whole, as a rule). The only step of a
    /// connection that may run off its I/O thread, while nothing else of the connection is under way.
    Progress send(HttpResponse answer) {
        logRequest(answer.status);
        if (server_.observer)
            server_.observer->answered(route_ ? route_->index : -1, answer.status, Clock::now() - started_);
        if (server_.stopping) keepAlive_ = false;
        serialize(answer);
        return pump();
    }

    /// Back on the I/O thread: the rest of the answer as the client takes it, each wait for the
    /// socket within the write timeout (a deadline on progress, not on the whole answer); then
    /// the next request.
    void sent(Progress progress) {
        if (progress == Progress::done) return written({});
        if (progress == Progress::failed) return written(asio::error::broken_pipe);
        deadlineIn(server_.limits.writeTimeout);
        awaitWritable();
    }

    void awaitWritable() {
        socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code ec) {
            if (ec) {
                if (self->timedOut_ && self->server_.log.enabled(LogLevel::debug))
                    self->server_.log.write(LogLevel::debug, "closed a connection from " + self->clientText() +
                                                                 ": the answer did not move within the write timeout");
                return self->written(ec);
            }
            Progress progress = self->pump();
            if (progress != Progress::blocked) return self->sent(progress);
            if (self->moved_) self->deadlineIn(self->server_.limits.writeTimeout);
            self->awaitWritable();
        });
    }

    /// The answer's head, with a small body, into `out_`; a kept or file body is sent from where
    /// it is.
    void serialize(HttpResponse& answer) {
        auto status = static_cast<http::status>(answer.status);
        auto reason = http::obsolete_reason(status);
        out_.clear();
        outSent_ = 0;
        out_.append("HTTP/1.1 ").append(std::to_string(answer.status)).append(" ");
        out_.append(reason.data(), reason.size()).append("\r\n");
        auto field = [this](std::string_view name, std::string_view value) {
            // A value is the handler's own, yet it never gets to end the head early.
            if (value.find_first_of("\r\n") != std::string_view::npos) return;
            out_.append(name).append(": ").append(value).append("\r\n");
        };
        if (!answer.contentType.empty()) field("Content-Type", answer.contentType);
        for (const auto& [name, value] : answer.headers) field(name, value);
        field("Content-Length", std::to_string(answer.bodySize()));
        if (!keepAlive_)
            field("Connection", "close");
        else if (oldClient_)
            field("Connection", "keep-alive");
        out_.append("\r\n");
        if (headOnly_) return;
        if (answer.file) {
            file_ = std::move(answer.file);
        } else if (answer.sharedBody) {
            shared_ = std::move(answer.sharedBody);
            sharedSent_ = 0;
        } else {
            out_.append(answer.body);
        }
    }

    /// Sends what the socket takes now of the head, then the body; `moved_` says whether a byte went.
    Progress pump() {
        moved_ = false;
        const int fd = socket_.native_handle();
        auto sendSome = [&](const std::string& bytes, size_t& done, bool more) {
            while (done < bytes.size()) {
                ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done,
                                   MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::blocked : Progress::failed;
                done += static_cast<size_t>(n);
                moved_ = true;
            }
            return Progress::done;
        };
        if (Progress p = sendSome(out_, outSent_, shared_ || file_); p != Progress::done) return p;
        if (shared_) {
            if (Progress p = sendSome(*shared_, sharedSent_, false); p != Progress::done) return p;
            shared_.reset();
        }
        while (file_ && file_->length() > 0) {
            off_t offset = static_cast<off_t>(file_->offset());
            ssize_t n = ::sendfile(fd, file_->fd(), &offset, std::min<std::uint64_t>(file_->length(), sendfileStep));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::blocked : Progress::failed;
            if (n == 0) return Progress::failed; // the file is shorter than it was: the answer cannot be whole
            file_->advance(static_cast<std::uint64_t>(n));
            moved_ = true;
        }
        file_.reset();
        return Progress::done;
    }

    void endRequest() {
        if (!inRequest_) return;
        inRequest_ = false;
        --server_.busy;
    }

    void written(beast::error_code ec) {
        endRequest();
        // What the request held goes now, not with the next one.
        file_.reset();
        shared_.reset();
        std::string().swap(request_.body);
        if (reserved_ > 0) {
            server_.largeBodies -= reserved_;
            reserved_ = 0;
        }
        if (ec) return;
        if (!keepAlive_) return closeGracefully();
        if (buffer_.size() == 0) return waitForRequest();
        // Pipelined requests wait their turn on the I/O threads: answering them one inside the
        // other would pile up the stack.
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->waitForRequest(); });
    }

    /// Closes after the answer without losing it: a close with unread bytes in the socket would
    /// reset the connection, and the client might never read the answer. So the sending side
    /// closes first and what the client still sends is read and dropped, for a short while.
    void closeGracefully() {
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        deadlineIn(drainTime);
        drain();
    }

    void drain() {
        buffer_.consume(buffer_.size());
        socket_.async_read_some(buffer_.prepare(firstRead),
                                [self = shared_from_this()](beast::error_code ec, size_t bytes) {
                                    self->drained_ += bytes;
                                    if (ec || self->drained_ > drainLimit) return;
                                    self->buffer_.commit(bytes);
                                    self->drain();
                                });
    }

    void logRequest(int status) {
        if (!server_.log.enabled(LogLevel::debug)) return;
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        char line[256];
        std::snprintf(line, sizeof line, "%s %.100s %d %.2f ms", request_.method.empty() ? "-" : request_.method.c_str(),
                      request_.path.empty() ? "-" : request_.path.c_str(), status, ms);
        server_.log.write(LogLevel::debug, line, clientText());
    }

    /// The client of the request being answered, or of the connection before a head came.
    std::string clientText() const { return request_.peer.empty() ? client_.text() : request_.peer; }

    static constexpr std::uint64_t sendfileStep = 1 << 20; // a file's bytes per call, so one answer takes turns

    Impl& server_;
    Loop& loop_;
    tcp::socket socket_;
    size_t slot_ = unlisted; // in loop_.open
    bool timedOut_ = false;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    HttpRequest request_;
    const Router::Route* route_ = nullptr; ///< of the request being read; null: none takes it
    Clock::time_point readBy_;             ///< the request deadline of the request being read
    std::string out_;                      ///< the answer's head, and its body when small
    size_t outSent_ = 0;
    std::shared_ptr<const std::string> shared_; ///< a kept body being sent
    size_t sharedSent_ = 0;
    std::optional<FilePart> file_; ///< a file's part being sent
    bool moved_ = false;           ///< the latest pump sent something
    IpAddress peer_;               ///< the socket's
    IpAddress client_;             ///< the connection's client: the peer, or whom its PROXY header names
    std::string source_;           ///< counted under it in the admission; empty: a trusted proxy
    Clock::time_point started_ = Clock::now();
    int served_ = 0;
    size_t drained_ = 0;
    bool keepAlive_ = true;
    bool oldClient_ = false;
    bool headOnly_ = false; ///< the request is a HEAD: the answer's head alone
    bool headChecked_ = false;
    bool wantsContinue_ = false;  ///< the client waits for a 100 Continue before its body
    size_t bodyLimit_ = 0;        ///< the body limit of the request being read: its route's or the server's
    std::uint64_t reserved_ = 0;  ///< of the budget of large bodies, for the request being read
    bool inRequest_ = false;
    bool admitted_;
    bool refused_ = false;
};

void HttpServer::Impl::accept() {
    Loop& loop = *loops[nextLoop++ % loops.size()]; // connections spread over the loops
    acceptor.async_accept(loop.io, [this, &loop](beast::error_code ec, tcp::socket socket) {
        accepted(loop, ec, std::move(socket));
    });
}

void HttpServer::Impl::accepted(Loop& loop, beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
        // Out of open files or memory: say so, and try again shortly instead of spinning.
        if (acceptTrouble.due()) log.write(LogLevel::warning, "cannot accept connections: " + ec.message());
        acceptPause.expires_after(acceptRetry);
        acceptPause.async_wait([this](beast::error_code waited) {
            if (!waited) accept();
        });
        return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    IpAddress peer = addressOf(socket.remote_endpoint(ignored));
    std::string source = limits.proxies.trusts(peer) ? std::string() : peer.source();
    const char* refusal = nullptr;
    HttpObserver::Refusal cause{};
    // The connection lives on its loop's thread from here on.
    if (admission.admit(source, refusal, cause)) {
        auto connection = std::make_shared<Connection>(*this, loop, std::move(socket), peer, std::move(source), true);
        asio::post(loop.io, [connection = std::move(connection)] { connection->serve(); });
    } else {
        this->refused(cause);
        if (refusals.due()) log.write(LogLevel::warning, std::string("refusing connections: ") + refusal);
        // Under a flood the refusals themselves are kept few: beyond that, a plain close.
        if (refusing < maxRefusing) {
            auto connection =
                std::make_shared<Connection>(*this, loop, std::move(socket), peer, std::move(source), false);
            asio::post(loop.io,
                       [connection = std::move(connection), refusal] { connection->refuse(refusal); });
        }
    }
    accept();
}

void HttpServer::Impl::Loop::sweep() {
    sweeper.expires_after(sweepEvery);
    sweeper.async_wait([this](beast::error_code ec) {
        if (ec) return;
        auto now = Clock::now();
        int closes = 0;
        for (size_t i = 0; i < open.size() && closes < sweepCloses; ++i) { // a close unlists nothing here
            if (open[i].deadline > now) continue;
            open[i].deadline = Clock::time_point::max();
            open[i].connection->expire();
            ++closes;
        }
        sweep();
    });
}

HttpServer::HttpServer(const Router& router, const HttpLimits& limits, Log& log)
    : impl_(std::make_unique<Impl>(router, limits, log)) {}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind(const std::string& address, int port, bool reusePort) {
    Impl& s = *impl_;
    // Every connection is an open file: the cap stays within what the process may open.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        int most = std::max(1, static_cast<int>(files.rlim_cur) - reservedFiles);
        if (s.limits.maxConnections > most) {
            s.log.write(LogLevel::warning, "connections capped at " + std::to_string(most) +
                                               " by the open-file limit (" + std::to_string(files.rlim_cur) +
                                               ")");
            s.limits.maxConnections = most;
        }
    }
    beast::error_code ec;
    tcp::resolver resolver(s.acceptLoop());
    auto endpoints = resolver.resolve(address, std::to_string(port), tcp::resolver::passive, ec);
    if (ec || endpoints.empty())
        throw std::runtime_error("cannot listen on " + address + ": " + ec.message());
    tcp::endpoint endpoint = endpoints.begin()->endpoint();
    auto failed = [&](const char* step) {
        return std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + " (" + step +
                                  ": " + ec.message() + ")");
    };
    if (s.acceptor.open(endpoint.protocol(), ec)) throw failed("open");
    s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (reusePort) {
        // Several processes on one port: the kernel spreads new connections over them.
        using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
        if (s.acceptor.set_option(ReusePort(true), ec)) throw failed("SO_REUSEPORT");
    }
    if (s.acceptor.bind(endpoint, ec)) throw failed("bind");
    if (s.acceptor.listen(listenBacklog, ec)) throw failed("listen");
    return s.acceptor.local_endpoint().port();
}

void HttpServer::start(int ioThreads) {
    Impl& s = *impl_;
    while (static_cast<int>(s.loops.size()) < ioThreads) s.loops.push_back(std::make_unique<Impl::Loop>());
    // Bodies of a large size are mapped for themselves, so that each is given back whole when it
    // goes; the allocator's own adaptive threshold would keep them in its heap after the first.
    static std::once_flag largeBlocks;
    std::call_once(largeBlocks, [] { mallopt(M_MMAP_THRESHOLD, 256 * 1024); });
    asio::post(s.acceptLoop(), [&s] {
        s.accept();
        s.trimAfterCrowds();
    });
    for (auto& loop : s.loops) {
        loop->sweep();
        s.threads.emplace_back([&loop] {
            auto work = asio::make_work_guard(loop->io); // runs until stopped, connections or not
            loop->io.run();
        });
    }
}

void HttpServer::observe(HttpObserver& observer) { impl_->observer = &observer; }

int HttpServer::openConnections() const { return impl_->admission.open(); }

void HttpServer::stop(std::chrono::milliseconds drain) {
    Impl& s = *impl_;
    if (s.threads.empty()) return;
    s.stopping = true;
    std::promise<void> closed;
    asio::post(s.acceptLoop(), [&s, &closed] {
        beast::error_code ignored;
        s.acceptor.close(ignored);
        s.acceptPause.cancel();
        s.trimmer.cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    // Requests under way are answered, for as long as the drain allows: their handlers may
    // still be running on the pools.
    for (auto until = Clock::now() + drain; s.busy > 0 && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto& loop : s.loops) loop->io.stop();
    for (std::thread& thread : s.threads) thread.join();
    s.threads.clear();
}

} // namespace zv::server
