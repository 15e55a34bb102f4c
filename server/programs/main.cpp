// zelvora-server: the game's backend service as a program of its own.
#include "server/service/backend_service.h"

#include <CLI/CLI.hpp>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <map>

int main(int argc, char** argv) {
    zv::server::ServiceOptions options;
    std::string titles = "ZELVO,ZLVRC";
    int ticketHours = 24;

    CLI::App app{"zelvora-server: accounts, display names, currencies and the leaderboard of Zelvora.\n"
                 "The statistic \"HighScore\" keeps each player's best value: a lower score is accepted and\n"
                 "changes nothing; equal scores rank in the order they were reached. Positions are 0-based.\n"
                 "Every player starts with 0 of the currency \"GM\". The HTTP API is in docs/backend.md."};
    app.add_option("--listen", options.listenAddress, "Address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "TCP port; 0 picks a free one and prints it")
        ->capture_default_str();
    app.add_option("--db", options.databasePath,
                   "SQLite database file (created when missing), or a postgresql:// address")
        ->capture_default_str();
    app.add_option("--web", options.webDir,
                   "Also serve the web page built in DIR (build-web/page) at /, beside the API")
        ->type_name("DIR");
    app.add_option("--title", titles, "Accepted title identifiers, comma-separated")->capture_default_str();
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
                   "The game executable that re-plays runs; default: zelvora beside this program");
    app.add_option("--replay-cpu-seconds", options.replayCpuSeconds, "CPU time of one re-play")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    app.set_version_flag("--version", "zelvora-server " ZV_VERSION, "Print the version and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) { // --help, --version
        return app.exit(done);
    } catch (const CLI::ParseError& bad) {
        app.exit(bad);
        return 2; // bad options, whichever CLI11 found
    }

    options.ticketLifetime = std::chrono::hours(ticketHours);
    options.titleIds.clear();
    for (size_t begin = 0; begin <= titles.size();) {
        size_t end = std::min(titles.find(',', begin), titles.size());
        if (end > begin) options.titleIds.push_back(titles.substr(begin, end - begin));
        begin = end + 1;
    }

    // Block the stop signals before any thread starts, so that only the wait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Every connection is an open file: take all the process may have.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    zv::server::BackendService service;
    try {
        int port = service.start(options);
        std::printf("port %d\n", port);
        std::fflush(stdout);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zelvora-server: %s\n", failure.what());
        return 1;
    }
    int received = 0;
    sigwait(&stopSignals, &received);
    service.stop();
    return 0;
}
