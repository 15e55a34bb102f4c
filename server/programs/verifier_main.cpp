// zelvora-verifier: re-plays the runs queued in the service's PostgreSQL database. Any number of
// these processes, on any machines, share the queue: each run is taken by one of them, and a run
// whose verifier dies is queued again for the others.
#include "server/service/log.h"
#include "server/runs/run_verifier.h"
#include "server/store/store_factory.h"
#include "server/runs/verifier_pool.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    std::string database;
    int threads = 1;
    std::string name;
    zv::server::RunLimits limits;
    int memoryMiB = static_cast<int>(limits.memoryBytes >> 20);

    CLI::App app{"zelvora-verifier: re-plays the runs queued in a zelvora-server's PostgreSQL database and\n"
                 "keeps each verified score on the board. Run as many as the queue needs, on any machines."};
    app.add_option("--db", database, "The service's postgresql:// address")->required();
    app.add_option("--threads", threads, "Runs re-played at once, each in a process of its own")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    app.add_option("--name", name, "How verdicts name this verifier; default: host name and process id");
    app.add_option("--replayer", limits.replayer, "The game executable; default: zelvora beside this program");
    app.add_option("--cpu-seconds", limits.cpuSeconds, "CPU time of one re-play")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    app.add_option("--memory-mib", memoryMiB, "Address space of one re-play, in MiB")
        ->check(CLI::Range(64, 65536))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    limits.memoryBytes = static_cast<std::size_t>(memoryMiB) << 20;
    if (name.empty()) {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        name = std::string(host) + ":" + std::to_string(getpid());
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    zv::server::Log log(zv::server::LogLevel::info, {});
    try {
        if (!zv::server::StoreFactory::isPostgres(database))
            throw std::runtime_error("--db: the queue is shared through PostgreSQL; a SQLite service "
                                     "re-plays its runs itself");
        auto store = zv::server::StoreFactory::open(database, threads + 1);
        zv::server::RunVerifier verifier(limits);
        auto clock = [] {
            using namespace std::chrono;
            return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
        };
        zv::server::VerifierPool pool(*store, verifier, log, threads, name, clock);
        log.write(zv::server::LogLevel::info, "verifier " + name + " waiting for runs");
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zelvora-verifier: %s\n", failure.what());
        return 1;
    }
    return 0;
}
