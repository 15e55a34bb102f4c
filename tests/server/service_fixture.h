#pragma once
// Shared by the service tests: one backend service per test on a loopback port, its own
// database in a fresh folder, a clock the test moves, and a real HTTP client.

#include "server/service/backend_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zv::test {

/// An answer of the service.
struct Reply {
    int status = 0;         ///< HTTP status; 0 when no answer came
    nlohmann::json body;    ///< parsed body (discarded when not JSON)
    std::string retryAfter; ///< the Retry-After header, if any
    /// The error code of a refusal ("" for a success).
    std::string code() const { return body.is_object() ? body.value("code", "") : ""; }
};

/// Which store the service runs on.
enum class StoreKind { sqlite, postgres };

/// Both stores, for INSTANTIATE_TEST_SUITE_P, and their names in test names.
inline const auto bothStores = ::testing::Values(StoreKind::sqlite, StoreKind::postgres);
/// "SQLite" or "PostgreSQL".
std::string storeName(const ::testing::TestParamInfo<StoreKind>& info);

/// A test with its own running service over a fresh database of the store it is given: a SQLite
/// file in a fresh folder, or a new database in a throwaway PostgreSQL cluster of this process.
class ServiceTest : public ::testing::TestWithParam<StoreKind> {
protected:
    static constexpr const char* title = "ZELVO"; ///< the first title the service accepts

    void SetUp() override;
    void TearDown() override;

    /// The options the service runs with; tests may change them before `restart`.
    server::ServiceOptions options;
    /// Stops the service and starts it again on the same database.
    void restart();

    /// POSTs `body` (with TitleId added when absent) to `path`, with a bearer ticket when given.
    Reply post(const std::string& path, nlohmann::json body, const std::string& ticket = "");
    /// POSTs raw bytes as the body.
    Reply postRaw(const std::string& path, const std::string& body, const std::string& ticket = "");
    /// GET of `path`.
    Reply get(const std::string& path);

    /// Logs in the device `customId` (creating it) and answers its ticket.
    std::string deviceTicket(const std::string& customId);
    /// Sends HighScore = `value` with `ticket`; fails the test unless accepted.
    void sendScore(const std::string& ticket, int value);
    /// The HighScore board from `start`, at most `count` entries.
    nlohmann::json board(const std::string& ticket, int start = 0, int count = 10);

    /// Moves the service's clock on by `seconds`.
    void advanceClock(std::int64_t seconds) { clock_ += seconds; }
    /// Every log line the service wrote so far.
    std::vector<std::string> logLines();
    /// The service's port.
    int port() const { return port_; }
    /// The metrics page (options.metricsAddress set), as the scraper reads it; empty when none came.
    std::string metricsPage();
    /// The folder of this test's files.
    const std::string& dir() const { return dir_; }
    /// A database setting for a second, empty database of this test's store.
    std::string otherDatabase();
    /// Starts another service on this test's database with `peerOptions` (by default the
    /// test's own): a second process on a shared store. Answers its port; stopped at the end.
    int startPeer(const server::ServiceOptions& peerOptions);
    /// POSTs like `post`, to the service on `port` over a connection of its own.
    Reply postTo(int port, const std::string& path, nlohmann::json body, const std::string& ticket = "");
    /// POSTs like `post` over a connection of its own from the loopback address `source`
    /// (127.0.0.2 and on: another machine, as the service sees it).
    Reply postFrom(const std::string& source, const std::string& path, nlohmann::json body,
                   const std::string& ticket = "");
    /// Stops the PostgreSQL cluster under the running services (PostgreSQL tests only).
    void stopDatabase();
    /// Starts the stopped cluster again, on its old port and with its data.
    void startDatabase();
    /// The rows `sql` reads from the service's database, each a list of its columns as text.
    std::vector<std::vector<std::string>> readTable(const std::string& sql);
    /// Runs the statements `sql` on `database` (a setting of `otherDatabase`), before a
    /// service opens it.
    void writeDatabase(const std::string& database, const std::string& sql);

private:
    std::string dir_;
    int madeDatabases_ = 0;
    std::vector<std::string> databases_; // PostgreSQL databases made for this test
    std::atomic<std::int64_t> clock_{1'800'000'000};
    std::mutex logMutex_;
    std::vector<std::string> log_;
    server::BackendService service_;
    std::vector<std::unique_ptr<server::BackendService>> peers_;
    std::unique_ptr<httplib::Client> client_;
    int port_ = 0;
};

} // namespace zv::test
