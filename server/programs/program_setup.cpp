#include "server/programs/program_setup.h"

#include "server/service/build_info.h"
#include "server/store/schema.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace zv::server::programs {
namespace {

/// An address file holds one line; anything longer is no address.
constexpr std::streamsize maxAddressBytes = 4096;

std::string trimmed(std::string text) {
    const char* space = " \t\r\n";
    size_t begin = text.find_first_not_of(space);
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

sigset_t handledSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

} // namespace

int parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) { // --help, --version
        return app.exit(done);
    } catch (const CLI::ParseError& bad) {
        app.exit(bad);
        return badOptions; // whichever CLI11 found
    }
    return -1;
}

void addCommonOptions(CLI::App& app, CommonOptions& options, const std::string& defaultDatabase) {
    auto* db = app.add_option("--db", options.database,
                              "The database: a SQLite file, or a postgresql:// address (one with a password "
                              "belongs in $ZELVORA_SERVER_DB or --db-file, not here, where ps shows it); default: "
                              "$ZELVORA_SERVER_DB, else " +
                                  defaultDatabase);
    app.add_option("--db-file", options.databaseFile,
                   "Read the database address from the first line of FILE (readable by the service alone)")
        ->type_name("FILE")
        ->excludes(db);
    app.add_option("--log-file", options.logFile,
                   "Append the log to FILE instead of standard error; SIGHUP reopens it (after logrotate)")
        ->type_name("FILE");
    app.add_option("--log-format", options.logFormat, "text, or json: one JSON object a line, for log collectors")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    app.add_option("--metrics-listen", options.metricsListen,
                   "Serve the metrics (Prometheus text format, GET /metrics) on ADDR:PORT; off by default")
        ->type_name("ADDR:PORT")
        ->check([](const std::string& value) {
            std::string address;
            int port = 0;
            return splitListen(value, address, port) ? std::string() : std::string("expected ADDR:PORT");
        });
}

std::string databaseAddress(const CommonOptions& options, const std::string& fallback) {
    if (!options.database.empty()) return options.database;
    if (!options.databaseFile.empty()) {
        std::ifstream in(options.databaseFile);
        if (!in) throw std::runtime_error("--db-file: cannot read " + options.databaseFile);
        std::string line;
        line.resize(static_cast<size_t>(maxAddressBytes));
        in.getline(line.data(), maxAddressBytes);
        line.resize(static_cast<size_t>(in.gcount()));
        if (in.fail() && !in.eof())
            throw std::runtime_error("--db-file: the first line of " + options.databaseFile + " is too long");
        std::string address = trimmed(line);
        if (address.empty()) throw std::runtime_error("--db-file: " + options.databaseFile + " holds no address");
        return address;
    }
    if (const char* fromEnvironment = std::getenv(databaseVariable); fromEnvironment && *fromEnvironment)
        return trimmed(fromEnvironment);
    return fallback;
}

bool carriesPassword(const std::string& address) {
    size_t scheme = address.find("://");
    if (scheme == std::string::npos) return false;
    size_t hostEnd = address.find_first_of("/?", scheme + 3);
    std::string authority = address.substr(scheme + 3, hostEnd == std::string::npos ? std::string::npos
                                                                                     : hostEnd - scheme - 3);
    size_t at = authority.rfind('@');
    if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) return true;
    return address.find("password=") != std::string::npos;
}

bool splitListen(const std::string& listen, std::string& address, int& port) {
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= listen.size()) return false;
    address = listen.substr(0, colon);
    if (address.front() == '[') {
        if (address.back() != ']' || address.size() < 3) return false;
        address = address.substr(1, address.size() - 2);
    }
    std::string digits = listen.substr(colon + 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(digits);
    return port <= 65535;
}

bool openLogFile(const std::string& path) {
    int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (file < 0) return false;
    // A line being written meanwhile finishes in the old file; the next goes to the new one.
    bool moved = dup2(file, STDERR_FILENO) >= 0;
    ::close(file);
    return moved;
}

std::string versionLine(const char* program) {
    return std::string(program) + " " + buildVersion() + " (schema " + std::to_string(Schema::latest()) +
           ", commit " + buildCommit() + ")";
}

void blockSignals() {
    sigset_t signals = handledSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int waitForSignal() {
    sigset_t signals = handledSignals();
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
    return received;
}

} // namespace zv::server::programs
