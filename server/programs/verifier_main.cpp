// zelvora-verifier: re-plays the runs queued in the service's PostgreSQL database. Any number of
// these processes, on any machines, share the queue: each run is taken by one of them, and a run
// whose verifier dies is queued again for the others.
#include "server/programs/program_setup.h"
#include "server/runs/run_verifier.h"
#include "server/runs/verifier_pool.h"
#include "server/service/build_info.h"
#include "server/service/log.h"
#include "server/service/metrics.h"
#include "server/service/metrics_listener.h"
#include "server/store/schema.h"
#include "server/store/store_factory.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

int main(int argc, char** argv) {
    namespace programs = zv::server::programs;
    using zv::server::LogLevel;
    programs::CommonOptions common;
    int threads = 1;
    std::string name;
    zv::server::RunLimits limits;
    int memoryMiB = static_cast<int>(limits.memoryBytes >> 20);

    CLI::App app{"zelvora-verifier: re-plays the runs queued in a zelvora-server's PostgreSQL database and\n"
                 "keeps each verified score on the board. Run as many as the queue needs, on any machines."};
    programs::addCommonOptions(app, common, "none");
    app.add_option("--threads", threads, "Runs re-played at once, each in a process of its own")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    app.add_option("--name", name, "How verdicts name this verifier; default: host name and process id");
    app.add_option("--replayer", limits.replayer, "The program that re-plays runs; default: zelvora-replayer beside this program or where it is installed");
    app.add_option("--cpu-seconds", limits.cpuSeconds, "CPU time of one re-play")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    app.add_option("--memory-mib", memoryMiB, "Address space of one re-play, in MiB")
        ->check(CLI::Range(64, 65536))
        ->capture_default_str();
    app.set_version_flag("--version", programs::versionLine("zelvora-verifier"),
                         "Print the version, the schema version and the build's commit, and exit");
    if (int status = programs::parseCommandLine(app, argc, argv); status >= 0) return status;
    limits.memoryBytes = static_cast<std::size_t>(memoryMiB) << 20;
    if (name.empty()) {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        name = std::string(host) + ":" + std::to_string(getpid());
    }
    if (!common.logFile.empty() && !programs::openLogFile(common.logFile)) {
        std::fprintf(stderr, "zelvora-verifier: --log-file: cannot open %s: %s\n", common.logFile.c_str(),
                     std::strerror(errno));
        return programs::cannotStart;
    }

    programs::blockSignals();

    auto format = common.logFormat == "json" ? zv::server::LogFormat::json : zv::server::LogFormat::text;
    zv::server::Log log(LogLevel::info, {}, format, common.logFile.empty() && zv::server::Log::stderrIsJournal(),
                        "zelvora-verifier");
    try {
        std::string database = programs::databaseAddress(common, "");
        if (database.empty())
            throw std::runtime_error("no database: give --db, --db-file or $" +
                                     std::string(programs::databaseVariable));
        if (!zv::server::StoreFactory::isPostgres(database))
            throw std::runtime_error("--db: the queue is shared through PostgreSQL; a SQLite service "
                                     "re-plays its runs itself");
        if (!common.database.empty() && programs::carriesPassword(common.database))
            log.write(LogLevel::warning, "the database address on the command line carries a password, which ps "
                                         "shows to every user: put it in $ZELVORA_SERVER_DB or --db-file");
        // One connection for each re-play under way, one for the metrics' reads.
        auto store = zv::server::StoreFactory::open(database, threads + 1);
        zv::server::RunVerifier verifier(limits);
        auto clock = [] {
            using namespace std::chrono;
            return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
        };
        zv::server::Metrics metrics({}, "zelvora-verifier", zv::server::buildVersion(), zv::server::buildCommit(),
                                    zv::server::Schema::latest());
        zv::server::VerifierPool pool(*store, verifier, log, threads, name, clock,
                                      [&metrics](const zv::server::RunVerdict& verdict) {
                                          metrics.verdict(verdict.verified ? "Verified" : verdict.code);
                                      });
        std::optional<zv::server::MetricsListener> listener;
        if (!common.metricsListen.empty()) {
            std::string address;
            int port = 0;
            programs::splitListen(common.metricsListen, address, port);
            listener.emplace(log, [&] {
                zv::server::Metrics::Now now;
                now.pool = store->poolUse();
                now.unixSeconds = clock();
                try {
                    now.queue = store->runQueue();
                } catch (const std::exception&) {
                }
                return metrics.page(now);
            });
            int bound = listener->start(address, port);
            std::printf("metrics port %d\n", bound);
            std::fflush(stdout);
        }
        log.write(LogLevel::info, "verifier " + name + " waiting for runs, re-played by " + verifier.limits().replayer);
        for (int received; (received = programs::waitForSignal()) == SIGHUP;) {
            if (!common.logFile.empty() && !programs::openLogFile(common.logFile))
                log.write(LogLevel::error, "SIGHUP: cannot reopen the log file " + common.logFile + ": " +
                                               std::strerror(errno));
            else
                log.write(LogLevel::info, common.logFile.empty()
                                                 ? "SIGHUP: the log is standard error, nothing to reopen; the verifier goes on"
                                                 : "SIGHUP: the log reopened; the verifier goes on");
        }
        log.write(LogLevel::info, "stopping: the re-plays under way finish first");
        listener.reset();
    } catch (const zv::server::SchemaTooNew& newer) {
        std::fprintf(stderr, "zelvora-verifier: %s\n", newer.what());
        return programs::schemaTooNew;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zelvora-verifier: %s\n", failure.what());
        return programs::cannotStart;
    }
    return programs::stopped;
}
