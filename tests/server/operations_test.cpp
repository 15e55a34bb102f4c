// The service as an operator runs it: readiness apart from liveness, the metrics page, the
// database pool opened as needed; and the program itself: where the database address comes from,
// its exit statuses, its signals (SIGHUP goes on, SIGTERM drains) and its log lines.
#include "tests/server/service_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace zv::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

/// Asks `done` every 20 ms for up to 10 s; answers whether it came true.
bool eventually(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// The value of the sample `series` (name and labels exactly as written) on a metrics page; -1
/// when the page has no such sample.
double sample(const std::string& page, const std::string& series) {
    for (const std::string& line : linesOf(page))
        if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 && line[series.size()] == ' ')
            return std::stod(line.substr(series.size() + 1));
    return -1;
}

/// `promtool check metrics` on `page`: its complaints, empty when it took the page.
std::string promtoolComplaints(const std::string& page, const std::string& dir) {
    std::string file = dir + "/metrics.txt";
    std::ofstream(file) << page;
    std::string command = "promtool check metrics < " + file + " 2>&1";
    std::string output;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return "promtool did not run";
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, out)) output.append(buffer, n);
    int status = pclose(out);
    if (status != 0 && output.empty()) output = "promtool failed (is the prometheus package installed?)";
    return status == 0 ? std::string() : output;
}

/// A TCP connection to 127.0.0.1:`port` (-1 when refused).
int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

void sendAll(int fd, const std::string& bytes) { ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }

/// What arrives on `fd` until `until` is in it, the peer closes, or 10 s pass.
std::string readUntil(int fd, const std::string& until = "") {
    std::string got;
    char buffer[4096];
    while (until.empty() || got.find(until) == std::string::npos) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// --- readiness and metrics, in the service ---

using Readiness = ServiceTest;

TEST_P(Readiness, ReadyFollowsTheSchemaWhileHealthOnlySaysTheProcessRuns) {
    EXPECT_EQ(get("/v1/ready").body, json({{"status", "ready"}}));

    // Another process of a newer build migrated the database meanwhile: this one is no longer fit
    // to serve it, though it still runs.
    writeDatabase(options.databasePath, "INSERT INTO schema_migrations (version) SELECT MAX(version) + 1 FROM "
                                        "schema_migrations");
    Reply notReady;
    EXPECT_TRUE(eventually([&] { return (notReady = get("/v1/ready")).status == 503; }));
    EXPECT_EQ(notReady.code(), "SchemaMismatch") << notReady.body.dump();
    EXPECT_EQ(get("/v1/health").status, 200);

    writeDatabase(options.databasePath, "DELETE FROM schema_migrations WHERE version = (SELECT MAX(version) FROM "
                                        "schema_migrations)");
    EXPECT_TRUE(eventually([&] { return get("/v1/ready").status == 200; }));
}

INSTANTIATE_TEST_SUITE_P(Stores, Readiness, bothStores, storeName);

using ReadinessAcrossAnOutage = ServiceTest;

TEST_P(ReadinessAcrossAnOutage, ADatabaseStopMakesTheServiceUnreadyUntilItIsBack) {
    ASSERT_EQ(get("/v1/ready").status, 200);
    stopDatabase();
    Reply down;
    EXPECT_TRUE(eventually([&] { return (down = get("/v1/ready")).status == 503; }));
    EXPECT_EQ(down.code(), "Unavailable") << down.body.dump();
    EXPECT_EQ(get("/v1/health").status, 200) << "liveness does not depend on the database";
    startDatabase();
    EXPECT_TRUE(eventually([&] { return get("/v1/ready").status == 200; }));
}

INSTANTIATE_TEST_SUITE_P(Stores, ReadinessAcrossAnOutage, ::testing::Values(StoreKind::postgres), storeName);

using Metrics = ServiceTest;

TEST_P(Metrics, ThePageCountsRequestsAndRefusalsByCauseAndPassesPromtool) {
    options.metricsAddress = "127.0.0.1";
    options.maxConnectionsPerAddress = 8;
    restart();

    std::string ticket = deviceTicket("metered");
    ASSERT_EQ(post("/v1/leaderboard", {{"StatisticName", "HighScore"}}, std::string(64, 'a')).status, 401);
    ASSERT_EQ(get("/v1/nowhere").status, 404);
    ASSERT_EQ(postRaw("/v1/inventory", std::string(17 * 1024, ' '), ticket).status, 413);
    ASSERT_EQ(post("/v1/register", {{"Email", "owner@example.com"}, {"Password", "right-one"}}).status, 200);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(post("/v1/login/email", {{"Email", "owner@example.com"}, {"Password", "wrong"}}).status, 401);
    ASSERT_EQ(post("/v1/login/email", {{"Email", "owner@example.com"}, {"Password", "wrong"}}).code(),
              "TooManyAttempts");
    // Past the cap on one address's connections (the test's own client holds one too).
    std::vector<int> held;
    for (int i = 0; i < 9; ++i) held.push_back(connectTo(port()));
    EXPECT_NE(readUntil(held.back()).find("TooManyConnections"), std::string::npos);

    std::string page = metricsPage();
    EXPECT_EQ(sample(page, R"(zelvora_http_requests_total{route="/v1/login/custom-id",status="200"})"), 1) << page;
    EXPECT_EQ(sample(page, R"(zelvora_http_requests_total{route="/v1/leaderboard",status="401"})"), 1);
    EXPECT_EQ(sample(page, R"(zelvora_http_requests_total{route="unmatched",status="404"})"), 1);
    EXPECT_EQ(sample(page, R"(zelvora_http_requests_total{route="/v1/inventory",status="413"})"), 1);
    EXPECT_EQ(sample(page, R"(zelvora_http_requests_total{route="/v1/login/email",status="429"})"), 1);
    EXPECT_EQ(sample(page, R"(zelvora_http_request_duration_seconds_count{route="/v1/login/email"})"), 6);
    EXPECT_EQ(sample(page, R"(zelvora_refusals_total{cause="body_too_large"})"), 1);
    EXPECT_EQ(sample(page, R"(zelvora_refusals_total{cause="brake"})"), 1);
    EXPECT_GE(sample(page, R"(zelvora_refusals_total{cause="connections_per_address"})"), 1);
    EXPECT_GE(sample(page, "zelvora_http_connections_open"), 8);
    EXPECT_EQ(sample(page, "zelvora_database_up"), 1);
    EXPECT_EQ(sample(page, "zelvora_run_queue_depth"), 0);
    EXPECT_GE(sample(page, R"(zelvora_db_pool_connections{state="open"})"), 1);
    EXPECT_GE(sample(page, "zelvora_db_pool_connections_max"), 16);
    EXPECT_EQ(promtoolComplaints(page, dir()), "") << page;
    for (int fd : held)
        if (fd >= 0) close(fd);
}

INSTANTIATE_TEST_SUITE_P(Stores, Metrics, bothStores, storeName);

using DatabasePool = ServiceTest;

TEST_P(DatabasePool, ConnectionsAreOpenedAsNeededAndNeverPastThePool) {
    options.databasePool = 3;
    restart();
    auto connections = [&] {
        auto rows = readTable("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                              "AND pid <> pg_backend_pid()");
        return rows.empty() ? -1 : std::stoi(rows[0][0]);
    };
    EXPECT_TRUE(eventually([&] { return connections() == 1; }))
        << "a fresh process holds the one connection it migrated with, not " << connections();

    std::vector<std::string> tickets;
    for (int i = 0; i < 8; ++i) tickets.push_back(deviceTicket("pooled-" + std::to_string(i)));
    std::vector<std::thread> readers;
    std::atomic<int> answered{0};
    for (const std::string& ticket : tickets)
        readers.emplace_back([&, ticket] {
            for (int i = 0; i < 20; ++i)
                if (postTo(port(), "/v1/leaderboard", {{"StatisticName", "HighScore"}}, ticket).status == 200)
                    ++answered;
        });
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(answered, 160);
    EXPECT_GE(connections(), 1);
    EXPECT_LE(connections(), 3);
}

INSTANTIATE_TEST_SUITE_P(Stores, DatabasePool, ::testing::Values(StoreKind::postgres), storeName);

// --- the program ---

/// zelvora-server run with `args` and `environment` added to the test's own; its standard output
/// and error go to files in `dir`. Killed when dropped.
class ServerProgram {
public:
    ServerProgram(const std::string& dir, std::vector<std::string> args, std::vector<std::string> environment = {},
                  const std::string& name = "server")
        : out_(dir + "/" + name + ".out"), err_(dir + "/" + name + ".err") {
        std::ofstream(out_).flush();
        std::ofstream(err_).flush();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_APPEND, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_APPEND, 0);
        std::string binary = std::string(ZV_BIN_DIR) + "/zelvora-server";
        args.insert(args.begin(), binary);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable)
            if (std::string_view(*variable).substr(0, 18) != "ZELVORA_SERVER_DB=" &&
                std::string_view(*variable).substr(0, 15) != "JOURNAL_STREAM=")
                variables.emplace_back(*variable);
        variables.insert(variables.end(), environment.begin(), environment.end());
        std::vector<char*> envp;
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServerProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    /// The port it printed; 0 when it ended (or printed none within 10 s).
    int port() {
        int port = 0;
        eventually([&] {
            std::sscanf(fileText(out_).c_str(), "port %d", &port);
            return port > 0 || !running();
        });
        return port;
    }
    bool running() { return pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == 0; }
    void signal(int number) { ::kill(pid_, number); }
    /// Its exit status once it ended (128 + the signal when one killed it); -1 when it ran on
    /// for 10 s.
    int exitStatus() {
        if (pid_ <= 0) return lastExit_;
        if (!eventually([&] { return waitpid(pid_, &status_, WNOHANG) == pid_; })) return -1;
        pid_ = -1;
        lastExit_ = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
        return lastExit_;
    }
    pid_t pid() const { return pid_; }
    std::string errors() const { return fileText(err_); }
    const std::string& errorFile() const { return err_; }

private:
    std::string out_, err_;
    pid_t pid_ = -1;
    int status_ = 0;
    int lastExit_ = -1;
};

std::string freshDir() {
    return testing::TempDir() + "zv-program-" + std::to_string(getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir = freshDir();
};

TEST_F(Program, TheDatabaseAddressComesFromTheEnvironmentOrAFileAndStaysOffTheCommandLine) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> environment;
    };
    const std::string fromFile = dir + "/address";
    std::ofstream(fromFile) << "  " << dir << "/from-file.db\n";
    const Case cases[] = {
        {"from-environment", {"--port", "0"}, {"ZELVORA_SERVER_DB=" + dir + "/from-environment.db"}},
        {"from-file", {"--port", "0", "--db-file", fromFile}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerProgram server(dir, c.args, c.environment, c.name);
        ASSERT_GT(server.port(), 0) << server.errors();
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + c.name + ".db"));
        std::string commandLine = fileText("/proc/" + std::to_string(server.pid()) + "/cmdline");
        EXPECT_EQ(commandLine.find(".db"), std::string::npos) << "ps would show the address";
    }
}

TEST_F(Program, EachWayOfEndingHasItsOwnStatus) {
    // A database migrated by a newer build: a restart would meet the same, so the units do not
    // restart on this status.
    const std::string newer = dir + "/newer.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY);"
                           "INSERT INTO schema_migrations VALUES (999)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"newer-schema", {"--port", "0", "--db", newer}, 3, "newer than this build knows"},
        {"bad-option", {"--port", "0", "--no-such-option"}, 2, "no-such-option"},
        // Titles no request could carry would refuse every request without a word.
        {"bad-title", {"--port", "0", "--title", "ZELVO,bad title!"}, 2, "\"bad title!\" is not a title identifier"},
        {"empty-title", {"--port", "0", "--title", "ZELVO,,ZLVRC"}, 2, "\"\" is not a title identifier"},
        {"long-title", {"--port", "0", "--title", "ZELVO123456789012"}, 2, "is not a title identifier"},
        {"unreachable", {"--port", "0", "--db", "postgresql://zelvora:s3cret-word@127.0.0.1:1/none"}, 1,
         "carries a password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerProgram server(dir, c.args, {}, c.name);
        EXPECT_EQ(server.exitStatus(), c.status) << server.errors();
        EXPECT_NE(server.errors().find(c.says), std::string::npos) << server.errors();
        EXPECT_EQ(server.errors().find("s3cret-word"), std::string::npos) << "the log shows the password";
    }
}

TEST_F(Program, SighupReopensTheLogFileAndTheServiceGoesOn) {
    const std::string log = dir + "/service.log";
    ServerProgram server(dir, {"--port", "0", "--db", dir + "/hup.db", "--log-file", log, "--log-level", "debug"});
    const int port = server.port();
    ASSERT_GT(port, 0) << server.errors();
    std::filesystem::rename(log, log + ".1"); // as logrotate does
    server.signal(SIGHUP);
    ASSERT_TRUE(eventually([&] { return fileText(log).find("SIGHUP: the log reopened") != std::string::npos; }))
        << fileText(log + ".1");
    httplib::Client client("127.0.0.1", port);
    ASSERT_TRUE(client.Get("/v1/health"));
    EXPECT_TRUE(eventually([&] { return fileText(log).find("GET /v1/health 200") != std::string::npos; }));
    EXPECT_TRUE(server.running()) << "SIGHUP ended the service";
    server.signal(SIGTERM);
    EXPECT_EQ(server.exitStatus(), 0);
}

TEST_F(Program, SigtermStopsAcceptingAndFinishesTheRequestUnderWay) {
    ServerProgram server(dir, {"--port", "0", "--db", dir + "/drain.db"});
    const int port = server.port();
    ASSERT_GT(port, 0) << server.errors();
    server.signal(SIGHUP); // no log file: it only says so
    const std::string body = R"({"TitleId":"ZELVO","CustomId":"last-one-in","CreateAccount":true})";
    int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    // The head is in, the body not yet: the request is under way when the stop comes.
    sendAll(fd, "POST /v1/login/custom-id HTTP/1.1\r\nHost: test\r\nContent-Type: application/json\r\n"
                "Expect: 100-continue\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n");
    ASSERT_NE(readUntil(fd, "\r\n\r\n").find("100 Continue"), std::string::npos);
    server.signal(SIGTERM);
    EXPECT_TRUE(eventually([&] {
        int probe = connectTo(port);
        if (probe >= 0) close(probe);
        return probe < 0;
    })) << "still accepting after SIGTERM";
    sendAll(fd, body);
    std::string answer = readUntil(fd);
    close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    EXPECT_EQ(server.exitStatus(), 0) << server.errors();
}

TEST_F(Program, LogLinesCarryTheTimeAndTheClientUnlessTheJournalStampsThem) {
    struct Case {
        const char* name;
        const char* format;
        bool journal;
        const char* startLine; // a regular expression for the first line
        const char* requestLine;
    };
    const Case cases[] = {
        {"text", "text", false, R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z zelvora-server info: listening on .*)",
         R"(^\d{4}-\d\d-\d\dT[0-9:.]+Z zelvora-server debug: 127\.0\.0\.1 GET /v1/health 200 .*)"},
        {"json", "json", false,
         R"(^\{"time":"\d{4}-\d\d-\d\dT[0-9:.]+Z","program":"zelvora-server","level":"info","message":"listening on .*"\}$)",
         R"(^\{"time":"[^"]+","program":"zelvora-server","level":"debug","client":"127\.0\.0\.1","message":"GET /v1/health 200 .*"\}$)"},
        {"journal", "text", true, R"(^<6>zelvora-server info: listening on .*)",
         R"(^<7>zelvora-server debug: 127\.0\.0\.1 GET /v1/health 200 .*)"},
        {"journal-json", "json", true, R"(^<6>\{"program":"zelvora-server","level":"info","message":"listening on .*)",
         R"(^<7>\{"program":"zelvora-server","level":"debug","client":"127\.0\.0\.1",.*)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // systemd names the stream it gave the service as standard error: device and inode.
        const std::string err = dir + "/" + c.name + ".err";
        std::ofstream(err).flush();
        struct stat file {};
        ASSERT_EQ(stat(err.c_str(), &file), 0);
        std::vector<std::string> environment;
        if (c.journal)
            environment.push_back("JOURNAL_STREAM=" + std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino));
        ServerProgram server(dir, {"--port", "0", "--db", dir + "/" + c.name + ".db", "--log-format", c.format,
                                   "--log-level", "debug"},
                             environment, c.name);
        const int port = server.port();
        ASSERT_GT(port, 0) << server.errors();
        httplib::Client client("127.0.0.1", port);
        ASSERT_TRUE(client.Get("/v1/health"));
        ASSERT_TRUE(eventually([&] { return linesOf(server.errors()).size() >= 2; })) << server.errors();
        std::vector<std::string> lines = linesOf(server.errors());
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(c.startLine))) << lines[0];
        EXPECT_TRUE(std::regex_match(lines[1], std::regex(c.requestLine))) << lines[1];
        if (std::string(c.format) == "json") {
            for (const std::string& line : lines) EXPECT_TRUE(json::accept(line.substr(line.find('{')))) << line;
        }
    }
}

} // namespace
} // namespace zv::test
