#include "server/backend_service.h"

#include "server/api.h"
#include "server/api_error.h"
#include "server/log.h"
#include "server/store_factory.h"
#include "server/verifier_pool.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace zv::server {
namespace {

using nlohmann::json;

constexpr size_t maxBody = 16 * 1024;
/// A submitted run's body: its recording in base64 and a few fields.
size_t maxRunBody(const ServiceOptions& options) { return (options.maxRecordingBytes + 2) / 3 * 4 + 4096; }

/// Runs re-played at once by the service itself: on SQLite two by default, on PostgreSQL none
/// (zelvora-verifier processes share the database's queue).
int ownVerifiers(const ServiceOptions& options) {
    if (options.verifiers >= 0) return options.verifiers;
    return StoreFactory::isPostgres(options.databasePath) ? 0 : 2;
}
constexpr int listenBacklog = 1024;
constexpr size_t keepAliveRequests = 1000;
constexpr time_t keepAliveSeconds = 5;
constexpr time_t readTimeoutSeconds = 5;
constexpr int outageRetrySeconds = 2;

/// The HTTP server with a real listen backlog (the library's own is tiny).
class TunedServer : public httplib::Server {
public:
    /// Raises the backlog of the socket bound by `bind_to_port`.
    void widenBacklog() { ::listen(svr_sock_, listenBacklog); }
};

int workerThreads(const ServiceOptions& options) {
    if (options.threads > 0) return options.threads;
    return std::max(8, 4 * static_cast<int>(std::thread::hardware_concurrency()));
}

void sendError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    res.status = status;
    res.set_content(json{{"code", code}, {"message", message}}.dump(), "application/json");
}

std::string bearerTicket(const httplib::Request& req) {
    static constexpr std::string_view scheme = "Bearer ";
    const std::string& header = req.get_header_value("Authorization");
    if (header.size() <= scheme.size() || header.compare(0, scheme.size(), scheme) != 0) return {};
    return header.substr(scheme.size());
}

} // namespace

struct BackendService::Running {
    ServiceOptions options;
    Log log;
    std::unique_ptr<Store> store;
    Api api;
    TunedServer http;
    std::thread listener;
    int port = 0;
    std::atomic<std::int64_t> lastOutageLog{0};
    std::optional<VerifierPool> verifiers; // last: stopped before the store and the API go

    explicit Running(const ServiceOptions& given)
        : options(given), log(given.logLevel, given.logSink),
          store(StoreFactory::open(given.databasePath, workerThreads(given) + ownVerifiers(given))),
          api(options, *store, log) {
        if (int count = ownVerifiers(options); count > 0) {
            verifiers.emplace(
                *store, api.verifier(), log, count, "service", [this] { return api.now(); },
                [this] { api.boardChanged(); });
            api.onRunQueued([this] { verifiers->wake(); });
        }
    }

    using Operation = std::string (Api::*)(const std::string&, const Caller&);

    /// Serves one operation: the answer, or the error answer of whatever it threw.
    void route(const char* path, Operation operation, size_t bodyLimit = maxBody) {
        http.Post(path, [this, operation, bodyLimit](const httplib::Request& req, httplib::Response& res) {
            auto started = std::chrono::steady_clock::now();
            try {
                if (req.body.size() > bodyLimit)
                    throw ApiError(413, "BodyTooLarge",
                                   "the body is over " + std::to_string(bodyLimit / 1024) + " KiB");
                res.set_content((api.*operation)(req.body, Caller{bearerTicket(req), req.remote_addr}),
                                "application/json");
            } catch (const ApiError& refused) {
                sendError(res, refused.status, refused.code, refused.what());
                if (refused.retryAfter > 0) res.set_header("Retry-After", std::to_string(refused.retryAfter));
            } catch (const StoreUnavailable& outage) {
                logOutage(outage);
                sendError(res, 503, "Unavailable", "the database cannot be reached; try again shortly");
                res.set_header("Retry-After", std::to_string(outageRetrySeconds));
            } catch (const std::exception& failure) {
                log.write(LogLevel::error, std::string(req.path) + " failed: " + failure.what());
                sendError(res, 500, "InternalError", "the service failed to answer; see its log");
            }
            logRequest(req, res.status == -1 ? 200 : res.status, started);
        });
    }

    /// Logs a database outage at most once a second: under load every request would report it.
    void logOutage(const StoreUnavailable& outage) {
        using namespace std::chrono;
        std::int64_t second = duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
        std::int64_t last = lastOutageLog.load();
        if (second > last && lastOutageLog.compare_exchange_strong(last, second))
            log.write(LogLevel::warning, std::string("answering 503: ") + outage.what());
    }

    void logRequest(const httplib::Request& req, int status, std::chrono::steady_clock::time_point started) {
        if (!log.enabled(LogLevel::debug)) return;
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        char line[256];
        std::snprintf(line, sizeof line, "%s %.100s %d %.2f ms", req.method.c_str(), req.path.c_str(), status,
                      ms);
        log.write(LogLevel::debug, line);
    }

    void configure() {
        int threads = workerThreads(options);
        http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
        http.set_tcp_nodelay(true);
        http.set_keep_alive_max_count(keepAliveRequests);
        http.set_keep_alive_timeout(keepAliveSeconds);
        http.set_read_timeout(readTimeoutSeconds, 0);
        http.set_write_timeout(readTimeoutSeconds, 0);
        http.set_payload_max_length(std::max(maxBody, maxRunBody(options))); // each route holds its own
        http.set_socket_options([reusePort = options.reusePort](socket_t sock) {
            int on = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            // Several processes on one port: the kernel spreads new connections over them.
            if (reusePort) setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
            setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        });

        http.Get("/v1/health", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(R"({"status":"ok"})", "application/json");
            logRequest(req, 200, std::chrono::steady_clock::now());
        });
        route("/v1/login/custom-id", &Api::loginWithCustomId);
        route("/v1/register", &Api::registerUser);
        route("/v1/login/email", &Api::loginWithEmail);
        route("/v1/account/recovery", &Api::sendRecoveryMail);
        route("/v1/account/reset", &Api::resetPassword);
        route("/v1/profile/display-name", &Api::updateDisplayName);
        route("/v1/inventory", &Api::inventory);
        route("/v1/statistics/update", &Api::updateStatistics);
        route("/v1/leaderboard", &Api::leaderboard);
        route("/v1/runs/submit", &Api::submitRun, maxRunBody(options));
        route("/v1/runs/status", &Api::runStatus);

        // Refusals made by the HTTP layer itself (unknown path, oversized body) get our body;
        // the operations' own refusals already have theirs.
        http.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty()) return;
            if (res.status == 413)
                sendError(res, 413, "BodyTooLarge", "the body is over its limit");
            else if (res.status == 404 || res.status == 405)
                sendError(res, 404, "NotFound", "no such endpoint");
            else
                sendError(res, res.status, "BadRequest", "the request could not be read");
            logRequest(req, res.status, std::chrono::steady_clock::now());
        });
    }
};

BackendService::BackendService() = default;

BackendService::~BackendService() { stop(); }

int BackendService::start(const ServiceOptions& options) {
    if (running_) throw std::runtime_error("the backend service is already running");
    auto running = std::make_unique<Running>(options);
    running->configure();
    if (options.port == 0) {
        running->port = running->http.bind_to_any_port(options.listenAddress);
        if (running->port <= 0) throw std::runtime_error("cannot listen on " + options.listenAddress);
    } else {
        if (!running->http.bind_to_port(options.listenAddress, options.port))
            throw std::runtime_error("cannot listen on " + options.listenAddress + ":" +
                                     std::to_string(options.port));
        running->port = options.port;
    }
    running->http.widenBacklog();
    Running* service = running.get();
    running->listener = std::thread([service] { service->http.listen_after_bind(); });
    while (!running->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A PostgreSQL address may carry a password: name only the kind of store.
    std::string database =
        StoreFactory::isPostgres(options.databasePath) ? "PostgreSQL" : options.databasePath;
    running->log.write(LogLevel::info, "listening on " + options.listenAddress + ":" +
                                           std::to_string(running->port) + ", database " + database);
    running_ = std::move(running);
    return running_->port;
}

void BackendService::stop() {
    if (!running_) return;
    running_->http.stop();
    if (running_->listener.joinable()) running_->listener.join();
    running_->verifiers.reset();
    running_.reset();
}

int BackendService::port() const { return running_ ? running_->port : 0; }

} // namespace zv::server
