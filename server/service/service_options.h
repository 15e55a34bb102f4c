#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::server {

/// How much a log line must matter to be written.
enum class LogLevel { debug, info, warning, error };

/// How log lines are spelled: readable text, or one JSON object a line for log collectors.
enum class LogFormat { text, json };

/// Everything a backend service needs to start; the defaults are the program's defaults.
struct ServiceOptions {
    std::string listenAddress = "127.0.0.1"; ///< address to listen on
    int port = 8420;                         ///< TCP port; 0 picks a free one
    std::string databasePath =
        "zelvora-backend.db"; ///< SQLite file (created when missing) or postgresql:// address
    std::vector<std::string> titleIds = {"ZELVO", "ZLVRC"};          ///< accepted title identifiers
    LogLevel logLevel = LogLevel::info;                              ///< debug logs one line per request
    LogFormat logFormat = LogFormat::text;                           ///< text, or a JSON object a line
    /// The lines go to the systemd journal, which stamps each with its time: no time of their
    /// own, and a priority prefix ("<6>") the journal reads.
    bool logToJournal = false;
    std::chrono::seconds ticketLifetime = std::chrono::hours(24);    ///< session ticket lifetime
    std::chrono::seconds resetTokenLifetime = std::chrono::hours(1); ///< recovery token lifetime
    int threads = 0;   ///< request worker threads; 0 = four per core, at least 8
    int ioThreads = 0; ///< threads reading and writing connections; 0 = one per usable core, at most 8
    size_t requestQueue = 4096;         ///< requests that may wait for a worker thread before Busy
    int databasePool = 0; ///< connections to the database for requests, opened as needed; 0 = 16
    /// On a database other processes share (PostgreSQL), how long a board page read is given
    /// again, in seconds of the service's clock (their changes show that much later); 0: the
    /// board is read from the database for every request.
    int sharedBoardSeconds = 1;
    std::string metricsAddress;  ///< where the metrics page listens ("" = nowhere)
    int metricsPort = 0;         ///< its port; 0 picks a free one
    std::chrono::milliseconds drainTime{10'000}; ///< how long a stop waits for requests under way
    int maxConnections = 16'384;        ///< open connections in all; more are refused (503)
    int maxConnectionsPerAddress = 256; ///< open connections of one client address; more are refused
    std::chrono::milliseconds requestDeadline{10'000}; ///< a request's head and body, from its first byte
    std::chrono::milliseconds idleTimeout{5'000};      ///< a kept-alive connection without a request
    std::chrono::milliseconds writeTimeout{5'000};     ///< an answer of which no byte moves for this long
    /// New accounts (device logins that create one, e-mail registrations) one source may make in
    /// an hour; 0: no brake on them (a load test's).
    int accountsPerSourceHour = 30;
    int hashWorkers = 2;                               ///< password hashes computed at once
    int hashQueue = 16;       ///< requests that may wait for a hash worker before Busy
    bool reusePort = false;   ///< share the port with other processes (SO_REUSEPORT); needs a fixed port
    /// Proxies (CIDR ranges, "10.0.0.0/8", or single addresses) whose word on the client is
    /// taken: from them, the client is the right-most address of `forwardedHeader` that is not
    /// itself a trusted proxy, or the client of a PROXY header. They have no per-address cap.
    std::vector<std::string> trustedProxies;
    std::string forwardedHeader = "X-Forwarded-For"; ///< or "Forwarded" (RFC 7239)
    bool proxyProtocol = false; ///< a trusted proxy's connection opens with a PROXY header (v2 or v1)
    std::string webDir; ///< the web page's folder, served at "/" beside the API (server/http/web_files.h); "" = none
    bool fastHashing = false; ///< tests only: Argon2id at its minimum cost instead of interactive
    int verifiers = -1; ///< runs re-played at once; -1: two on SQLite, none on PostgreSQL (zelvora-verifier)
    std::string replayer; ///< the program that re-plays runs; empty: "zelvora-replayer" beside this program or installed
    int replayCpuSeconds = 20;                    ///< CPU time of one re-play at most
    double replayCpuStartSeconds = 2;             ///< CPU time of a re-play: this much to start ...
    double replayCpuSecondsPerMinute = 0.6;       ///< ... and this much a minute of play it claims
    int maxQueuedRunsPerPlayer = 3;               ///< a player's runs waiting for their re-play at most
    /// The seeds of run keys drawn from this seed rather than at random: a game's own service in a
    /// headless run, which plays the same under the same seed. 0: at random (a real service).
    std::uint64_t runKeyDraws = 0;
    std::size_t replayMemoryBytes = 1ull << 30;   ///< address space of one re-play
    std::size_t maxRecordingBytes = 2 << 20;      ///< a submitted recording's size at most
    std::int64_t maxRecordingFrames = 108'000;    ///< a submitted recording's frames at most
    bool boardTakesClaims = false; ///< tests of the board's order only: a claim goes on the board at once
    std::function<void(std::string_view)> logSink; ///< receives log lines; unset = standard error
    std::function<std::int64_t()> clock;           ///< Unix seconds; unset = the system clock
};

} // namespace zv::server
