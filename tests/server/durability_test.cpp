// A killed service loses no score it had answered: kill -9 the program mid-writes, restart,
// read back.
#include "tests/server/service_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

extern char** environ;

namespace zv::test {
namespace {

using nlohmann::json;

/// The zelvora-server program, started on a free port; killed with SIGKILL when dropped.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& database) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string binary = std::string(ZV_BIN_DIR) + "/zelvora-server";
        std::vector<std::string> args = {binary, "--port", "0", "--db", database, "--log-level", "warning"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        FILE* output = fdopen(out[0], "r");
        if (pid_ > 0 && output && std::fscanf(output, "port %d", &port_) != 1) port_ = 0;
        if (output) std::fclose(output);
    }
    ~ServerProcess() { kill(); }
    /// The port it listens on; 0 when it did not start.
    int port() const { return port_; }
    /// Kills it at once, with no chance to finish anything.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

httplib::Result call(httplib::Client& client, const std::string& path, json body, const std::string& ticket) {
    body["TitleId"] = "ZELVO";
    httplib::Headers headers;
    if (!ticket.empty()) headers.emplace("Authorization", "Bearer " + ticket);
    return client.Post(path.c_str(), headers, body.dump(), "application/json");
}

/// The login answer of `device` (an empty object when refused).
json login(httplib::Client& client, const std::string& device) {
    auto answer = call(client, "/v1/login/custom-id", {{"CustomId", device}, {"CreateAccount", true}}, "");
    if (!answer || answer->status != 200) return json::object();
    return json::parse(answer->body);
}

using Durability = ServiceTest;

TEST_P(Durability, AKilledServiceKeepsEveryAnsweredScore) {
    constexpr int writers = 6;
    const std::string database = otherDatabase();
    ServerProcess server(database);
    ASSERT_GT(server.port(), 0) << "zelvora-server did not start";

    std::vector<std::string> tickets, players;
    for (int w = 0; w < writers; ++w) {
        httplib::Client client("127.0.0.1", server.port());
        json account = login(client, "device-" + std::to_string(w));
        ASSERT_TRUE(account.contains("SessionTicket"));
        tickets.push_back(account["SessionTicket"]);
        players.push_back(account["PlayerId"]);
    }
    // Each writer sends rising scores and remembers the last one the service answered.
    std::atomic<int> answered{0};
    std::vector<std::atomic<int>> acknowledged(writers);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            httplib::Client client("127.0.0.1", server.port());
            client.set_tcp_nodelay(true);
            for (int value = 1;; ++value) {
                auto answer =
                    call(client, "/v1/statistics/update",
                         {{"Statistics", {{{"StatisticName", "HighScore"}, {"Value", value}}}}}, tickets[w]);
                if (!answer || answer->status != 200) return; // killed
                acknowledged[w] = value;
                ++answered;
            }
        });
    }
    while (answered < 300) std::this_thread::yield();
    server.kill();
    for (auto& thread : threads) thread.join();

    ServerProcess again(database);
    ASSERT_GT(again.port(), 0) << "zelvora-server did not restart on its database";
    httplib::Client client("127.0.0.1", again.port());
    // Scores sent without their run are the players' claims: kept, though never on the board.
    std::string databaseOfTest = options.databasePath;
    options.databasePath = database;
    std::map<std::string, int> kept;
    for (const auto& row : readTable("SELECT player_id, value FROM claims WHERE name = 'HighScore'"))
        kept[row[0]] = std::stoi(row[1]);
    options.databasePath = databaseOfTest;
    ASSERT_EQ(kept.size(), static_cast<size_t>(writers));
    // Each writer's scores rise by one, so its best kept value counts the writes it kept.
    int acknowledgedWrites = 0, keptWrites = 0;
    for (int w = 0; w < writers; ++w) {
        EXPECT_GE(kept[players[w]], acknowledged[w].load()) << "writer " << w << " lost an answered score";
        acknowledgedWrites += acknowledged[w];
        keptWrites += kept[players[w]];
    }
    std::printf("killed: %d score writes acknowledged, %d found after the restart\n", acknowledgedWrites,
                keptWrites);

    // The tickets given before the kill still work.
    auto inventory = call(client, "/v1/inventory", json::object(), tickets[writers - 1]);
    ASSERT_TRUE(inventory);
    EXPECT_EQ(inventory->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Stores, Durability, bothStores, storeName);

} // namespace
} // namespace zv::test
