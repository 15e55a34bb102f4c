#pragma once
// What zelvora-server and zelvora-verifier set up alike: where the database address comes from
// (never the command line, where ps shows it, unless the operator insists), the log file that
// SIGHUP reopens, the metrics address, the signals, the exit statuses and --version.

#include <CLI/CLI.hpp>

#include <csignal>
#include <string>

namespace zv::server::programs {

/// The exit statuses both programs keep.
enum ExitStatus : int {
    stopped = 0,      ///< SIGTERM or SIGINT stopped it
    cannotStart = 1,  ///< the port is taken, the database cannot be opened ...
    badOptions = 2,   ///< the command line is wrong
    schemaTooNew = 3, ///< the database was migrated by a newer build: a restart would meet the same
};

/// The variable of the environment (or of the unit's environment file) holding the address.
constexpr const char* databaseVariable = "ZELVORA_SERVER_DB";

/// Options every program takes for its database and log.
struct CommonOptions {
    std::string database;     ///< --db as given
    std::string databaseFile; ///< --db-file
    std::string logFile;      ///< --log-file
    std::string logFormat = "text";
    std::string metricsListen; ///< --metrics-listen ADDR:PORT
};

/// Adds --db, --db-file, --log-file, --log-format and --metrics-listen to `app`.
void addCommonOptions(CLI::App& app, CommonOptions& options, const std::string& defaultDatabase);

/// The database address: --db, else the first line of --db-file, else $ZELVORA_SERVER_DB, else
/// `fallback`. Throws std::runtime_error for an unreadable or empty file.
std::string databaseAddress(const CommonOptions& options, const std::string& fallback);
/// Whether `address` carries a password (user:password@ or password=).
bool carriesPassword(const std::string& address);

/// Splits ADDR:PORT ([v6]:PORT too); false when it is not of that form.
bool splitListen(const std::string& listen, std::string& address, int& port);

/// Points standard error at `path` (appending, created 0640); false with errno when it cannot.
bool openLogFile(const std::string& path);

/// Parses the command line: -1 to go on, or the status to exit with at once (0 after --help or
/// --version, `badOptions` after what CLI11 refused, which it has said).
int parseCommandLine(CLI::App& app, int argc, char** argv);

/// "zelvora-server 0.1.0 (schema 6, commit 0123456789ab)".
std::string versionLine(const char* program);

/// The stop and reopen signals, blocked in every thread (call before any thread starts) so that
/// only `waitForSignal` takes them.
void blockSignals();
/// Waits for SIGTERM, SIGINT or SIGHUP; answers which.
int waitForSignal();

} // namespace zv::server::programs
