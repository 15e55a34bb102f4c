#include "server/service/backend_service.h"

#include "server/http/api_error.h"
#include "server/http/http_server.h"
#include "server/http/web_files.h"
#include "server/runs/verifier_pool.h"
#include "server/service/api.h"
#include "server/service/build_info.h"
#include "server/service/log.h"
#include "server/service/metrics.h"
#include "server/service/metrics_listener.h"
#include "server/service/readiness.h"
#include "server/service/work_pool.h"
#include "server/store/schema.h"
#include "server/store/store_factory.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <thread>

namespace zv::server {
namespace {

constexpr int outageRetrySeconds = 2;

/// A submitted run's body: its recording in base64 and a few fields.
size_t maxRunBody(const ServiceOptions& options) { return (options.maxRecordingBytes + 2) / 3 * 4 + 4096; }

/// Runs re-played at once by the service itself: on SQLite two by default, on PostgreSQL none
/// (zelvora-verifier processes share the database's queue).
int ownVerifiers(const ServiceOptions& options) {
    if (options.verifiers >= 0) return options.verifiers;
    return StoreFactory::isPostgres(options.databasePath) ? 0 : 2;
}
constexpr int mostIoThreads = 8;
/// Connections to the database for requests, by default: five processes of this many, with a
/// few verifiers beside them, stay within PostgreSQL's default 100.
constexpr int defaultDatabasePool = 16;

/// The store's connections: the requests' pool, and one more for each verifier of the service's
/// own (on PostgreSQL a verifier holds its connection through a whole re-play).
int databaseConnections(const ServiceOptions& options) {
    return (options.databasePool > 0 ? options.databasePool : defaultDatabasePool) + ownVerifiers(options);
}

int workerThreads(const ServiceOptions& options) {
    if (options.threads > 0) return options.threads;
    return std::max(8, 4 * static_cast<int>(std::thread::hardware_concurrency()));
}

/// By default one I/O thread per core this process may run on (taskset counts), up to a few.
int ioThreads(const ServiceOptions& options) {
    if (options.ioThreads > 0) return options.ioThreads;
    cpu_set_t cores;
    int usable = sched_getaffinity(0, sizeof cores, &cores) == 0
                     ? CPU_COUNT(&cores)
                     : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(usable, 1, mostIoThreads);
}

bool sameText(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) {
                          return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
                      });
}

HttpLimits limitsOf(const ServiceOptions& options) {
    HttpLimits limits;
    limits.requestDeadline = options.requestDeadline;
    limits.idleTimeout = options.idleTimeout;
    limits.writeTimeout = options.writeTimeout;
    limits.maxConnections = options.maxConnections;
    limits.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    for (const std::string& range : options.trustedProxies) {
        auto parsed = AddressRange::parse(range);
        if (!parsed) throw std::runtime_error("--trusted-proxy " + range + ": not an address or CIDR range");
        limits.proxies.trusted.push_back(*parsed);
    }
    if (sameText(options.forwardedHeader, "Forwarded"))
        limits.proxies.header = ForwardedHeader::forwarded;
    else if (!sameText(options.forwardedHeader, "X-Forwarded-For"))
        throw std::runtime_error("--forwarded-header " + options.forwardedHeader +
                                 ": X-Forwarded-For or Forwarded");
    limits.proxies.proxyProtocol = options.proxyProtocol;
    return limits;
}

std::string bearerTicket(const HttpRequest& request) {
    // The scheme's name is case-insensitive, as every HTTP authentication scheme's.
    static constexpr std::string_view scheme = "bearer";
    std::string_view header = request.header("Authorization");
    if (header.size() <= scheme.size() || !sameText(header.substr(0, scheme.size()), scheme)) return {};
    std::string_view rest = header.substr(scheme.size());
    size_t ticket = rest.find_first_not_of(' ');
    if (ticket == 0 || ticket == std::string_view::npos) return {};
    return std::string(rest.substr(ticket));
}

} // namespace

struct BackendService::Running {
    ServiceOptions options;
    Log log;
    std::unique_ptr<Store> store;
    Api api;
    WorkPool requests; // the operations wait here on the database and on hashing, never on I/O
    Router router;
    std::unique_ptr<WebFiles> page; // read before the first request, never changed after
    std::unique_ptr<Metrics> metrics; // made once the routes are known
    Readiness readiness;
    HttpServer http;
    int port = 0;
    EverySecond outageLogged;
    std::optional<VerifierPool> verifiers;
    std::optional<MetricsListener> metricsListener; // stopped first: it reads everything above
    int metricsPort = 0;

    explicit Running(const ServiceOptions& given)
        : options(given), log(given.logLevel, given.logSink, given.logFormat, given.logToJournal),
          store(StoreFactory::open(given.databasePath, databaseConnections(given))), api(options, *store, log),
          requests(workerThreads(given), given.requestQueue), http(router, limitsOf(given), log) {}

    /// The service's own verifiers, once the metrics count their verdicts.
    void startVerifiers() {
        if (int count = ownVerifiers(options); count > 0) {
            verifiers.emplace(
                *store, api.verifier(), log, count, "service", [this] { return api.now(); },
                [this](const RunVerdict& verdict) {
                    api.boardChanged();
                    metrics->verdict(verdict.verified ? "Verified" : verdict.code);
                });
            api.onRunQueued([this] { verifiers->wake(); });
        }
    }

    /// The metrics page at this moment.
    std::string metricsPage() {
        Metrics::Now now;
        now.openConnections = http.openConnections();
        now.pool = store->poolUse();
        now.unixSeconds = api.now();
        now.ready = readiness.latest();
        try {
            now.queue = store->runQueue();
        } catch (const std::exception&) {
            // The page still comes, without what the database would have said.
        }
        return metrics->page(now);
    }

    using Operation = std::string (Api::*)(const std::string&, const Caller&);
    using QuickOperation = std::optional<std::string> (Api::*)(const std::string&, const Caller&);

    /// The answer of `call`, or the error answer of what it threw.
    template <class Call> HttpResponse answerOf(Call call) {
        try {
            return call();
        } catch (const ApiError& refused) {
            if (refused.status == 429) metrics->refused(Metrics::Cause::brake);
            if (refused.status == 503) metrics->refused(Metrics::Cause::hashingBusy);
            return HttpResponse::error(refused.status, refused.code, refused.what(), refused.retryAfter);
        } catch (const StoreUnavailable& outage) {
            return unavailable(outage);
        }
    }

    enum class Ticket { none, needed };

    /// Serves one operation on the request pool. One that needs a ticket has it checked from
    /// the head, before a body still on its way is read: a stranger's megabytes are never read.
    void route(const char* path, Operation operation, Ticket ticket = Ticket::none, size_t maxBody = 0) {
        HeadCheck checkTicket;
        if (ticket == Ticket::needed)
            checkTicket = [this](const HttpRequest& request) -> std::optional<HttpResponse> {
                HttpResponse answer = answerOf([&] {
                    api.ticketPlayer(bearerTicket(request));
                    return HttpResponse();
                });
                if (answer.status == 200) return std::nullopt;
                return answer;
            };
        router.add(
            "POST", path,
            [this, operation](const HttpRequest& request) {
                return answerOf([&] {
                    return HttpResponse::json(
                        (api.*operation)(request.body, Caller{bearerTicket(request), request.peer}));
                });
            },
            &requests, maxBody, std::move(checkTicket));
    }

    /// Lets `path` answer on the I/O thread what `operation` finds in memory; a refusal it
    /// decides is answered there too.
    void quick(const char* path, QuickOperation operation) {
        router.addQuick("POST", path, [this, operation](const HttpRequest& request) -> std::optional<HttpResponse> {
            try {
                auto answer = (api.*operation)(request.body, Caller{bearerTicket(request), request.peer});
                if (!answer) return std::nullopt;
                return HttpResponse::json(std::move(*answer));
            } catch (const ApiError& refused) {
                return HttpResponse::error(refused.status, refused.code, refused.what(), refused.retryAfter);
            }
        });
    }

    HttpResponse unavailable(const StoreUnavailable& outage) {
        metrics->refused(Metrics::Cause::databaseUnavailable);
        // Under load every request would report it.
        if (outageLogged.due()) log.write(LogLevel::warning, std::string("answering 503: ") + outage.what());
        return HttpResponse::error(503, "Unavailable", "the database cannot be reached; try again shortly",
                                   outageRetrySeconds);
    }

    void configure() {
        // Liveness: the process answers. Readiness: it can serve, its database and schema usable.
        router.add("GET", "/v1/health",
                   [](const HttpRequest&) { return HttpResponse::json(R"({"status":"ok"})"); });
        router.add(
            "GET", "/v1/ready",
            [this](const HttpRequest&) {
                Readiness::Answer answer = readiness.check(*store, Schema::latest());
                if (answer.ready) return HttpResponse::json(R"({"status":"ready"})");
                return HttpResponse::error(503, answer.code, answer.message, outageRetrySeconds);
            },
            &requests);
        route("/v1/login/custom-id", &Api::loginWithCustomId);
        route("/v1/register", &Api::registerUser);
        route("/v1/login/email", &Api::loginWithEmail);
        route("/v1/account/recovery", &Api::sendRecoveryMail);
        route("/v1/account/reset", &Api::resetPassword);
        route("/v1/profile/display-name", &Api::updateDisplayName, Ticket::needed);
        route("/v1/inventory", &Api::inventory, Ticket::needed);
        route("/v1/statistics/update", &Api::updateStatistics, Ticket::needed);
        route("/v1/leaderboard", &Api::leaderboard, Ticket::needed);
        quick("/v1/leaderboard", &Api::cachedLeaderboard);
        route("/v1/runs/start", &Api::startRuns, Ticket::needed);
        route("/v1/runs/submit", &Api::submitRun, Ticket::needed, maxRunBody(options));
        route("/v1/runs/status", &Api::runStatus, Ticket::needed);
        route("/v1/runs/recording", &Api::runRecording, Ticket::needed);
        if (page) page->addRoutes(router, &requests);
        metrics = std::make_unique<Metrics>(router.names(), "zelvora-server", buildVersion(), buildCommit(),
                                            Schema::latest());
        http.observe(*metrics);
    }
};

BackendService::BackendService() = default;

BackendService::~BackendService() { stop(); }

int BackendService::start(const ServiceOptions& options) {
    if (running_) throw std::runtime_error("the backend service is already running");
    // The page's folder is read first: a bad one stops the start before anything else runs.
    std::unique_ptr<WebFiles> page;
    if (!options.webDir.empty()) page = std::make_unique<WebFiles>(options.webDir);
    auto running = std::make_unique<Running>(options);
    running->page = std::move(page);
    running->configure();
    running->startVerifiers();
    running->port = running->http.bind(options.listenAddress, options.port, options.reusePort);
    if (!options.metricsAddress.empty()) {
        Running& r = *running;
        running->metricsListener.emplace(running->log, [&r] { return r.metricsPage(); });
        running->metricsPort = running->metricsListener->start(options.metricsAddress, options.metricsPort);
    }
    running->http.start(ioThreads(options));
    // A PostgreSQL address may carry a password: name only the kind of store.
    std::string database =
        StoreFactory::isPostgres(options.databasePath) ? "PostgreSQL" : options.databasePath;
    running->log.write(LogLevel::info, "listening on " + options.listenAddress + ":" +
                                           std::to_string(running->port) + ", database " + database +
                                           (options.webDir.empty() ? "" : ", the web page of " + options.webDir) +
                                           (ownVerifiers(options) == 0
                                                ? ""
                                                : ", runs re-played by " + running->api.verifier().limits().replayer) +
                                           (options.metricsAddress.empty()
                                                ? ""
                                                : ", metrics on " + options.metricsAddress + ":" +
                                                      std::to_string(running->metricsPort)));
    running_ = std::move(running);
    return running_->port;
}

void BackendService::stop() {
    if (!running_) return;
    running_->metricsListener.reset();
    running_->http.stop(running_->options.drainTime); // the requests already read are answered first
    running_->requests.stop();
    running_->verifiers.reset(); // lets the re-plays in progress finish
    running_.reset();
}

int BackendService::port() const { return running_ ? running_->port : 0; }

int BackendService::metricsPort() const { return running_ ? running_->metricsPort : 0; }

} // namespace zv::server
