#include "tests/server/service_fixture.h"

#include "platform/paths.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace zv::test {
namespace {

/// One throwaway PostgreSQL cluster per test process, started at first use by the tools script
/// and stopped when the process ends.
class Cluster {
public:
    // The static is built on the first call and destroyed at process exit, which stops the
    // cluster. Only PostgreSQL paths call this, so a run of SQLite tests alone never starts one.
    static Cluster& get() {
        static Cluster cluster;
        return cluster;
    }
    /// The cluster's address with `database` as the database.
    std::string address(const std::string& database) const {
        // The address is empty when start() failed. Throwing here gives each later test a clear
        // reason in place of a failed connection.
        if (address_.empty()) throw std::runtime_error("no PostgreSQL test cluster");
        // Keeps all up to the last slash and puts the new name after it, so an address ending in
        // /postgres becomes one ending in /zv_1.
        return address_.substr(0, address_.rfind('/') + 1) + database;
    }
    /// Runs SQL on the maintenance database; answers its rows.
    std::vector<std::vector<std::string>> run(const std::string& database, const std::string& sql) const {
        std::vector<std::vector<std::string>> rows;
        // Each call has a connection of its own, closed before it returns. The handle must be
        // given to PQfinish even when connecting failed.
        PGconn* db = PQconnectdb(address(database).c_str());
        if (PQstatus(db) != CONNECTION_OK) {
            ADD_FAILURE() << "cannot reach the test cluster: " << PQerrorMessage(db);
            PQfinish(db);
            return rows;
        }
        // Several statements in one string run as one transaction, and only the last one's result
        // comes back. CREATE DATABASE and DROP DATABASE cannot run that way and have to be sent
        // alone.
        PGresult* result = PQexec(db, sql.c_str());
        if (PQresultStatus(result) != PGRES_TUPLES_OK && PQresultStatus(result) != PGRES_COMMAND_OK)
            ADD_FAILURE() << sql << ": " << PQerrorMessage(db);
        // A failed statement has no rows, so the loop is skipped and the caller gets an empty
        // answer. NULL arrives as an empty string.
        for (int row = 0; row < PQntuples(result); ++row) {
            rows.emplace_back();
            for (int column = 0; column < PQnfields(result); ++column)
                rows.back().emplace_back(PQgetvalue(result, row, column));
        }
        PQclear(result);
        PQfinish(db);
        return rows;
    }

    /// Stops the cluster, keeping its data.
    void stop() const {
        std::string command = "bash " + script() + " stop " + dir_ + "/cluster";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "the test cluster did not stop";
    }
    /// Starts it (again, on the same port when it ran before); answers its address.
    std::string start() const {
        std::string address;
        std::string command = "bash " + script() + " start " + dir_ + "/cluster";
        FILE* output = popen(command.c_str(), "r");
        char line[512] = {};
        // The script's first output line is the address. With no output the string stays empty,
        // which is reported below.
        if (output && std::fgets(line, sizeof line, output)) address = line;
        if (output) pclose(output);
        while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
        if (address.empty())
            ADD_FAILURE() << "the PostgreSQL test cluster did not start (is PostgreSQL installed?)";
        return address;
    }

private:
    Cluster() : dir_(makeTempDir("zv-pg-cluster")) {
        // Under root the cluster runs as another user, who must be able to enter the folder.
        std::filesystem::permissions(dir_, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        address_ = start();
    }
    ~Cluster() {
        // The server must be down before its data folder is removed.
        stop();
        std::filesystem::remove_all(dir_);
    }
    static std::string script() { return std::string(ZV_SOURCE_DIR) + "/tools/pg-cluster.sh"; }

    std::string dir_;
    std::string address_;
};

} // namespace

std::string storeName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::sqlite ? "SQLite" : "PostgreSQL";
}

// For PostgreSQL the name joins the process id, the test's folder and a count, so that test
// processes on one cluster script do not collide. In process 4711 a folder zv-server-test-Ab1
// gives zv_4711_zv_server_test_ab1_0.
std::string ServiceTest::otherDatabase() {
    int number = madeDatabases_++;
    if (GetParam() == StoreKind::sqlite) return dir_ + "/backend-" + std::to_string(number) + ".db";
    std::string name = "zv_" + std::to_string(getpid()) + "_" +
                       std::filesystem::path(dir_).filename().string() + "_" +
                       std::to_string(databases_.size());
    // PostgreSQL folds unquoted names to lower case and allows no hyphen in them. Doing it here
    // keeps the name in the SQL and the one in the address the same.
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c))
                ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                : '_';
    Cluster::get().run("postgres", "CREATE DATABASE " + name);
    databases_.push_back(name);
    return Cluster::get().address(name);
}

void ServiceTest::SetUp() {
    dir_ = makeTempDir("zv-server-test");
    // Port 0 lets the system choose a free port, so tests can run side by side. restart() stores
    // the one it got.
    options.port = 0;
    options.databasePath = otherDatabase();
    options.logLevel = server::LogLevel::debug;
    options.fastHashing = true; // the program itself always hashes at the interactive cost
    options.threads = 8;
    // The board's own rules (order, ties, pages) are tested with claims placed at once; the
    // re-play of runs has its own tests, which turn this off.
    options.boardTakesClaims = true;
    // Services read the time on their own threads, and peers started from these options share this
    // clock.
    options.clock = [this] { return clock_.load(); };
    options.logSink = [this](std::string_view line) {
        std::lock_guard lock(logMutex_);
        log_.emplace_back(line);
    };
    restart();
}

// The order matters: the client lets go first, then all services stop, since their callbacks use
// this fixture and their connections hold the databases. The drop is forced to end any connection
// that is left.
void ServiceTest::TearDown() {
    client_.reset();
    peers_.clear();
    service_.stop();
    for (const std::string& name : databases_)
        Cluster::get().run("postgres", "DROP DATABASE " + name + " WITH (FORCE)");
    std::filesystem::remove_all(dir_);
}

void ServiceTest::restart() {
    client_.reset();
    service_.stop();
    // With port 0 a restart may bring a different port, so the client is made anew and a test must
    // ask port() again.
    port_ = service_.start(options);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_keep_alive(true);
    client_->set_tcp_nodelay(true);
}

namespace {

// With no answer at all the Reply keeps its defaults. A body that is not JSON becomes a discarded
// value and does not throw.
Reply toReply(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = nlohmann::json::parse(result->body, nullptr, false);
    reply.retryAfter = result->get_header_value("Retry-After");
    return reply;
}

} // namespace

// The body is a copy, so adding the title leaves the caller's object alone. A test can send its
// own TitleId, or a body that is no object, and it goes out unchanged.
Reply ServiceTest::post(const std::string& path, nlohmann::json body, const std::string& ticket) {
    if (body.is_object() && !body.contains("TitleId")) body["TitleId"] = title;
    return postRaw(path, body.dump(), ticket);
}

Reply ServiceTest::postRaw(const std::string& path, const std::string& body, const std::string& ticket) {
    httplib::Headers headers;
    if (!ticket.empty()) headers.emplace("Authorization", "Bearer " + ticket);
    return toReply(client_->Post(path.c_str(), headers, body, "application/json"));
}

int ServiceTest::startPeer(const server::ServiceOptions& peerOptions) {
    // Stored before it starts, so TearDown() destroys the peer even if start() throws.
    peers_.push_back(std::make_unique<server::BackendService>());
    return peers_.back()->start(peerOptions);
}

Reply ServiceTest::postTo(int port, const std::string& path, nlohmann::json body, const std::string& ticket) {
    if (body.is_object() && !body.contains("TitleId")) body["TitleId"] = title;
    // A new client for each call means a new connection, and threads can call this at once without
    // sharing client_.
    httplib::Client client("127.0.0.1", port);
    client.set_tcp_nodelay(true);
    client.set_read_timeout(30, 0); // far past the service's own limits: a hang shows as status 0
    httplib::Headers headers;
    if (!ticket.empty()) headers.emplace("Authorization", "Bearer " + ticket);
    return toReply(client.Post(path.c_str(), headers, body.dump(), "application/json"));
}

Reply ServiceTest::postFrom(const std::string& source, const std::string& path, nlohmann::json body,
                            const std::string& ticket) {
    if (body.is_object() && !body.contains("TitleId")) body["TitleId"] = title;
    httplib::Client client("127.0.0.1", port_);
    client.set_interface(source); // binds the connection to that address
    client.set_tcp_nodelay(true);
    client.set_read_timeout(30, 0);
    httplib::Headers headers;
    if (!ticket.empty()) headers.emplace("Authorization", "Bearer " + ticket);
    return toReply(client.Post(path.c_str(), headers, body.dump(), "application/json"));
}

void ServiceTest::stopDatabase() {
    ASSERT_EQ(GetParam(), StoreKind::postgres) << "only a PostgreSQL store can be stopped";
    // The cluster serves every PostgreSQL test in the process, so a test that stops it must start
    // it again before TearDown() drops its databases.
    Cluster::get().stop();
}

void ServiceTest::startDatabase() {
    ASSERT_EQ(GetParam(), StoreKind::postgres) << "only a PostgreSQL store can be started";
    // The returned address is ignored: the cluster comes back on its old port, so the addresses
    // already given out still hold.
    Cluster::get().start();
}

Reply ServiceTest::get(const std::string& path) { return toReply(client_->Get(path.c_str())); }

std::string ServiceTest::metricsPage() {
    httplib::Client scraper("127.0.0.1", service_.metricsPort());
    auto page = scraper.Get("/metrics");
    EXPECT_TRUE(page && page->status == 200) << "no metrics page";
    return page && page->status == 200 ? page->body : std::string();
}

// Logs in and makes the account if needed. If the answer has no ticket the result is empty, and
// later requests then carry no Authorization header.
std::string ServiceTest::deviceTicket(const std::string& customId) {
    Reply reply = post("/v1/login/custom-id", {{"CustomId", customId}, {"CreateAccount", true}});
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    return reply.body.value("SessionTicket", "");
}

void ServiceTest::sendScore(const std::string& ticket, int value) {
    Reply reply = post("/v1/statistics/update",
                       {{"Statistics", {{{"StatisticName", "HighScore"}, {"Value", value}}}}}, ticket);
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
}

nlohmann::json ServiceTest::board(const std::string& ticket, int start, int count) {
    Reply reply =
        post("/v1/leaderboard",
             {{"StatisticName", "HighScore"}, {"StartPosition", start}, {"MaxResultsCount", count}}, ticket);
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    return reply.body.value("Leaderboard", nlohmann::json::array());
}

std::vector<std::string> ServiceTest::logLines() {
    // Services append on their own threads, so the lines are copied under the lock.
    std::lock_guard lock(logMutex_);
    return log_;
}

namespace {

/// The database name at the end of a PostgreSQL address.
std::string databaseName(const std::string& address) { return address.substr(address.rfind('/') + 1); }

} // namespace

void ServiceTest::writeDatabase(const std::string& database, const std::string& sql) {
    if (GetParam() == StoreKind::postgres) {
        Cluster::get().run(databaseName(database), sql);
        return;
    }
    sqlite3* db = nullptr;
    char* error = nullptr;
    // The file is created if it does not exist. error is set only by sqlite3_exec, so a failed
    // open takes its text from the handle.
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        ADD_FAILURE() << database << ": " << (error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    sqlite3_close(db);
}

std::vector<std::vector<std::string>> ServiceTest::readTable(const std::string& sql) {
    if (GetParam() == StoreKind::postgres) return Cluster::get().run(databaseName(options.databasePath), sql);
    std::vector<std::vector<std::string>> rows;
    const std::string& path = options.databasePath;
    sqlite3* db = nullptr;
    // Read-only, so a wrong path is reported and does not leave a new empty file behind.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // NULL becomes an empty string, as in Cluster::run(), so one expected table fits
                // both stores.
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row.emplace_back(text ? text : "");
            }
            rows.push_back(std::move(row));
        }
    }
    // The statement must be finalized first, because SQLite refuses to close a connection that
    // still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

} // namespace zv::test
