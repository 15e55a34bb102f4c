// zelvora-server: the game's backend service as a program of its own.
#include "server/programs/program_setup.h"
#include "server/service/backend_service.h"
#include "server/service/log.h"
#include "server/store/schema.h"
#include "server/accounts/text_rules.h"

#include <CLI/CLI.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

int main(int argc, char** argv) {
    namespace programs = zv::server::programs;
    zv::server::ServiceOptions options;
    programs::CommonOptions common;
    std::string titles = "ZELVO,ZLVRC";
    int ticketHours = 24;
    int drainSeconds = 10;

    CLI::App app{"zelvora-server: accounts, display names, currencies and the leaderboard of Zelvora.\n"
                 "The statistic \"HighScore\" keeps each player's best value: a lower score is accepted and\n"
                 "changes nothing; equal scores rank in the order they were reached. Positions are 0-based.\n"
                 "Every player starts with 0 of the currency \"GM\". The HTTP API is in docs/backend.md."};
    app.add_option("--listen", options.listenAddress, "Address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "TCP port; 0 picks a free one and prints it")
        ->capture_default_str();
    programs::addCommonOptions(app, common, options.databasePath);
    app.add_option("--board-cache-seconds", options.sharedBoardSeconds,
                   "On PostgreSQL, how long a board page read is given again (other processes' changes "
                   "show that much later); 0 reads the board for every request")
        ->check(CLI::Range(0, 60))
        ->capture_default_str();
    app.add_option("--db-pool", options.databasePool,
                   "Connections to the database for requests, opened as needed; 0 = 16")
        ->check(CLI::Range(0, 1024))
        ->capture_default_str();
    app.add_option("--web", options.webDir,
                   "Also serve the web page built in DIR (build-web/page) at /, beside the API")
        ->type_name("DIR");
    app.add_option("--title", titles, "Accepted title identifiers, comma-separated: 1 to 16 letters or digits each")
        ->check(
            [](const std::string& list) -> std::string {
                // A title no request can carry would refuse every request in silence.
                for (size_t begin = 0; begin <= list.size();) {
                    size_t end = std::min(list.find(',', begin), list.size());
                    std::string title = list.substr(begin, end - begin);
                    try {
                        zv::server::TextRules::titleId(title);
                    } catch (const std::exception&) {
                        return "\"" + title + "\" is not a title identifier (1 to 16 letters or digits)";
                    }
                    begin = end + 1;
                }
                return {};
            },
            "TITLES")
        ->capture_default_str();
    app.add_option("--accounts-per-source-hour", options.accountsPerSourceHour,
                   "New accounts (device logins that create one, e-mail registrations) one client address "
                   "(an IPv6 one by its /64) may make in an hour; 0: no brake")
        ->check(CLI::Range(0, 1'000'000))
        ->capture_default_str();
    std::map<std::string, zv::server::LogLevel> levels{{"debug", zv::server::LogLevel::debug},
                                                       {"info", zv::server::LogLevel::info},
                                                       {"warning", zv::server::LogLevel::warning},
                                                       {"error", zv::server::LogLevel::error}};
    app.add_option("--log-level", options.logLevel,
                   "debug logs one line per request (never a body, a password or a ticket)")
        ->transform(CLI::CheckedTransformer(levels, CLI::ignore_case))
        ->default_str("info");
    app.add_option("--ticket-hours", ticketHours, "Session ticket lifetime in hours")
        ->check(CLI::Range(1, 24 * 365))
        ->capture_default_str();
    app.add_option("--threads", options.threads, "Request worker threads; 0 = four per core, at least 8")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option(
           "--io-threads", options.ioThreads,
           "Threads reading and writing connections; 0 = one per core the process may run on, at most 8")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--max-connections", options.maxConnections,
                   "Open connections in all; more are refused (503)")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--max-connections-per-address", options.maxConnectionsPerAddress,
                   "Open connections from one client address; more are refused (503)")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_flag("--reuse-port", options.reusePort,
                 "Share --port with other zelvora-server processes on one PostgreSQL database; the "
                 "kernel spreads connections over them");
    app.add_option("--trusted-proxy", options.trustedProxies,
                   "A load balancer (CIDR range or address; repeatable) whose word on the client is taken: "
                   "from it, the client is the right-most untrusted address of --forwarded-header, or "
                   "the one its PROXY header names; it has no per-address cap")
        ->type_name("CIDR")
        ->delimiter(',');
    app.add_option("--forwarded-header", options.forwardedHeader,
                   "The header a trusted proxy names the client in: X-Forwarded-For or Forwarded")
        ->check(CLI::IsMember({"X-Forwarded-For", "Forwarded"}, CLI::ignore_case))
        ->capture_default_str();
    app.add_flag("--proxy-protocol", options.proxyProtocol,
                 "Connections from a trusted proxy open with a PROXY protocol header (v2, as haproxy's "
                 "send-proxy-v2 sends it, or v1)");
    app.add_option("--verifiers", options.verifiers,
                   "Runs this process re-plays at once; -1: two on SQLite, none on PostgreSQL, where "
                   "zelvora-verifier processes share the queue")
        ->check(CLI::Range(-1, 256))
        ->capture_default_str();
    app.add_option("--replayer", options.replayer,
                   "The program that re-plays runs; default: zelvora-replayer "
                   "beside this program or where it is installed (zelvora does it too)");
    app.add_option("--replay-cpu-seconds", options.replayCpuSeconds, "CPU time of one re-play")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    app.add_option("--drain-seconds", drainSeconds,
                   "On SIGTERM, how long requests under way may take to finish before the process ends")
        ->check(CLI::Range(0, 3600))
        ->capture_default_str();
    app.set_version_flag("--version", programs::versionLine("zelvora-server"),
                         "Print the version, the schema version and the build's commit, and exit");
    if (int status = programs::parseCommandLine(app, argc, argv); status >= 0) return status;
    try {
        options.databasePath = programs::databaseAddress(common, options.databasePath);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zelvora-server: %s\n", failure.what());
        return programs::cannotStart;
    }
    if (!common.metricsListen.empty())
        programs::splitListen(common.metricsListen, options.metricsAddress, options.metricsPort);
    if (!common.logFile.empty() && !programs::openLogFile(common.logFile)) {
        std::fprintf(stderr, "zelvora-server: --log-file: cannot open %s: %s\n", common.logFile.c_str(),
                     std::strerror(errno));
        return programs::cannotStart;
    }
    options.logFormat = common.logFormat == "json" ? zv::server::LogFormat::json : zv::server::LogFormat::text;
    options.logToJournal = common.logFile.empty() && zv::server::Log::stderrIsJournal();
    options.drainTime = std::chrono::seconds(drainSeconds);

    options.ticketLifetime = std::chrono::hours(ticketHours);
    options.titleIds.clear();
    for (size_t begin = 0; begin <= titles.size();) {
        size_t end = std::min(titles.find(',', begin), titles.size());
        if (end > begin) options.titleIds.push_back(titles.substr(begin, end - begin));
        begin = end + 1;
    }

    // Block the signals before any thread starts, so that only the wait below takes them.
    programs::blockSignals();

    // Every connection is an open file: take all the process may have.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // The program's own lines (a log file that cannot be reopened, the stop) go where the
    // service's go, in the same form.
    zv::server::Log log(zv::server::LogLevel::info, {}, options.logFormat, options.logToJournal);
    if (!common.database.empty() && programs::carriesPassword(common.database))
        log.write(zv::server::LogLevel::warning,
                  "the database address on the command line carries a password, which ps shows to every "
                  "user: put it in $ZELVORA_SERVER_DB or --db-file");
    zv::server::BackendService service;
    try {
        int port = service.start(options);
        std::printf("port %d\n", port);
        if (service.metricsPort() > 0) std::printf("metrics port %d\n", service.metricsPort());
        std::fflush(stdout);
    } catch (const zv::server::SchemaTooNew& newer) {
        std::fprintf(stderr, "zelvora-server: %s\n", newer.what());
        return programs::schemaTooNew;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zelvora-server: %s\n", failure.what());
        return programs::cannotStart;
    }
    for (int received; (received = programs::waitForSignal()) == SIGHUP;) {
        // logrotate's postrotate: the log goes on in a new file, and the service on as it was.
        if (!common.logFile.empty() && !programs::openLogFile(common.logFile))
            log.write(zv::server::LogLevel::error, "SIGHUP: cannot reopen the log file " + common.logFile + ": " +
                                                       std::strerror(errno) + "; the log goes on in the old one");
        else
            log.write(zv::server::LogLevel::info, common.logFile.empty()
                                                 ? "SIGHUP: the log is standard error, nothing to reopen; the service goes on"
                                                 : "SIGHUP: the log reopened; the service goes on");
    }
    log.write(zv::server::LogLevel::info, "stopping: no new connections; requests under way may take up to " +
                                              std::to_string(drainSeconds) + " s");
    service.stop();
    return programs::stopped;
}
