// Several service processes on one PostgreSQL database: a player's requests may land on any of
// them, and the database may go away under them. Each peer is a service of its own, with its own
// caches and counters, exactly as a separate process would have.
#include "tests/server/service_fixture.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

namespace zv::test {
namespace {

using nlohmann::json;

// The inner braces make an array that holds one object, the shape the update route takes. The
// title is left out because post() and postTo() add it.
json scoreBody(int value) { return {{"Statistics", {{{"StatisticName", "HighScore"}, {"Value", value}}}}}; }

json topTen() { return {{"StatisticName", "HighScore"}, {"MaxResultsCount", 10}}; }

/// The value each player holds on a board answer.
std::map<std::string, int> valuesOf(const Reply& board) {
    // Keyed by player id, so the order of the rows is lost: use this to check values, not ranking.
    // An answer object without a Leaderboard key gives an empty map.
    std::map<std::string, int> values;
    for (const json& row : board.body.value("Leaderboard", json::array()))
        values[row["PlayerId"]] = row["StatValue"];
    return values;
}

using SharedDatabase = ServiceTest;

TEST_P(SharedDatabase, OnePlayersRequestsSpreadOverThreeProcesses) {
    // A process gives a board page it read again for a second at most (other processes' changes
    // show that much later), or reads the board every time.
    for (int boardSeconds : {0, 1}) {
        SCOPED_TRACE("board pages kept " + std::to_string(boardSeconds) + " s");
        options.sharedBoardSeconds = boardSeconds;
        options.databasePath = otherDatabase(); // a board of its own
        restart();
        const int first = port(), second = startPeer(options), third = startPeer(options);
        auto laterOn = [&] { advanceClock(boardSeconds); };

        Reply login = postTo(first, "/v1/login/custom-id",
                             {{"CustomId", "roaming-" + std::to_string(boardSeconds)}, {"CreateAccount", true}});
        ASSERT_EQ(login.status, 200);
        const std::string ticket = login.body["SessionTicket"], player = login.body["PlayerId"];
        // The third process reads the board first, so that a kept page of its own would be stale.
        ASSERT_EQ(postTo(third, "/v1/leaderboard", topTen(), ticket).status, 200) << "a ticket from another process";

        ASSERT_EQ(postTo(second, "/v1/profile/display-name", {{"DisplayName", "Roamer"}}, ticket).status, 200);
        ASSERT_EQ(postTo(second, "/v1/statistics/update", scoreBody(500), ticket).status, 200);
        laterOn();
        Reply board = postTo(third, "/v1/leaderboard", topTen(), ticket);
        ASSERT_EQ(board.status, 200);
        ASSERT_EQ(board.body["Leaderboard"].size(), 1u);
        EXPECT_EQ(board.body["Leaderboard"][0]["DisplayName"], "Roamer");
        EXPECT_EQ(valuesOf(board)[player], 500);

        ASSERT_EQ(postTo(first, "/v1/statistics/update", scoreBody(900), ticket).status, 200);
        laterOn();
        EXPECT_EQ(valuesOf(postTo(third, "/v1/leaderboard", topTen(), ticket))[player], 900)
            << "a later best shows on the process that read the earlier one";
    }
}

TEST_P(SharedDatabase, FailedLoginsAreCountedAcrossProcesses) {
    // Element 0 is the fixture's service and the other two are peers. login() takes its number
    // modulo 3, so a plain counter walks round them.
    const int ports[] = {port(), startPeer(options), startPeer(options)};
    auto login = [&](int process, const char* password) {
        return postTo(ports[process % 3], "/v1/login/email",
                      {{"Email", "target@example.com"}, {"Password", password}});
    };
    ASSERT_EQ(
        postTo(ports[0], "/v1/register", {{"Email", "target@example.com"}, {"Password", "right-one"}}).status,
        200);
    // Five guesses fall on processes 0, 1, 2, 0, 1. No process sees more than two, so the brake
    // checked next can come only from a shared count.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login(i, "guess").code(), "WrongCredentials") << "guess " << i;
    for (int process = 0; process < 3; ++process) {
        // Even the right password is refused while the brake holds. The wait stays at 2 through
        // all three tries, so a refused try does not lengthen it.
        Reply braked = login(process, "right-one");
        EXPECT_EQ(braked.code(), "TooManyAttempts") << "process " << process;
        EXPECT_EQ(braked.retryAfter, "2") << "process " << process;
    }

    // Two seconds is exactly the wait that was announced. The processes share the fixture's clock,
    // so this one step moves time for all of them.
    advanceClock(2);
    EXPECT_EQ(login(1, "right-one").status, 200);
    // Had the earlier five failures still counted, this sixth would meet the brake.
    // WrongCredentials shows the count began again, and one new failure does not hold back the
    // login that follows.
    EXPECT_EQ(login(2, "guess").code(), "WrongCredentials")
        << "a success on one process clears the count for all";
    EXPECT_EQ(login(0, "right-one").status, 200);
}

TEST_P(SharedDatabase, AResetOnAnotherProcessEndsATicketThisOneRemembersWithinSeconds) {
    const int other = startPeer(options);
    ASSERT_EQ(post("/v1/register", {{"Email", "shared@example.com"}, {"Password", "old-secret"}}).status, 200);
    Reply login = post("/v1/login/email", {{"Email", "shared@example.com"}, {"Password", "old-secret"}});
    const std::string ticket = login.body["SessionTicket"];
    ASSERT_EQ(post("/v1/inventory", json::object(), ticket).status, 200) << "remembered here from now on";

    ASSERT_EQ(postTo(other, "/v1/account/recovery", {{"Email", "shared@example.com"}}).status, 200);
    std::string code = readTable("SELECT body FROM outbox ORDER BY id DESC LIMIT 1")[0][0];
    code = code.substr(code.find("code: ") + 6, 64);
    ASSERT_EQ(postTo(other, "/v1/account/reset", {{"Token", code}, {"Password", "new-secret"}}).status, 200);
    EXPECT_EQ(postTo(other, "/v1/inventory", json::object(), ticket).code(), "InvalidTicket")
        << "the process that reset forgets at once";
    // This process may still take the ticket for the few seconds it trusts what it read.
    advanceClock(5);
    EXPECT_EQ(post("/v1/inventory", json::object(), ticket).code(), "InvalidTicket");
    EXPECT_EQ(post("/v1/leaderboard", topTen(), ticket).code(), "InvalidTicket");
}

TEST_P(SharedDatabase, ProcessesShareOnePortWhenAskedTo) {
    options.reusePort = true;
    options.accountsPerSourceHour = 0; // every pilot comes from one address
    restart();
    std::atomic<int> peerRequests{0};
    server::ServiceOptions peerOptions = options;
    peerOptions.port = port();
    peerOptions.logSink = [&peerRequests](std::string_view line) {
        if (line.find("/v1/login/custom-id") != std::string_view::npos) ++peerRequests;
    };
    startPeer(peerOptions);

    server::ServiceOptions unshared = peerOptions;
    unshared.reusePort = false;
    server::BackendService intruder;
    EXPECT_THROW(intruder.start(unshared), std::runtime_error) << "a process that did not ask shares nothing";

    // Each request on a connection of its own; the kernel spreads connections over both.
    constexpr int requests = 40;
    for (int i = 0; i < requests; ++i)
        ASSERT_EQ(postTo(port(), "/v1/login/custom-id",
                         {{"CustomId", "pilot-" + std::to_string(i)}, {"CreateAccount", true}})
                      .status,
                  200);
    EXPECT_GT(peerRequests.load(), 0) << "the second process got no connection";
    EXPECT_LT(peerRequests.load(), requests) << "the first process got no connection";
}

INSTANTIATE_TEST_SUITE_P(Stores, SharedDatabase, ::testing::Values(StoreKind::postgres), storeName);

using DatabaseOutage = ServiceTest;

TEST_P(DatabaseOutage, AStoppedDatabaseAnswersUnavailableUntilItIsBack) {
    constexpr int writers = 4;
    std::vector<std::string> tickets, players;
    for (int w = 0; w < writers; ++w) {
        Reply login = post("/v1/login/custom-id",
                           {{"CustomId", "writer-" + std::to_string(w)}, {"CreateAccount", true}});
        ASSERT_EQ(login.status, 200);
        tickets.push_back(login.body["SessionTicket"]);
        players.push_back(login.body["PlayerId"]);
    }

    // Writers send rising scores all through the outage; each remembers what was answered.
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, unavailable{0}, other{0};
    // Sized at once, because atomics cannot be moved when a vector grows. Each writer touches only
    // its own slot, so strangeAnswers needs no lock.
    std::vector<std::atomic<int>> acknowledged(writers);
    std::vector<std::string> strangeAnswers(writers);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            // The value rises after a refused write as well, so a score is never sent twice, and
            // the last one answered 200 is also the writer's highest.
            for (int value = 1; !stop; ++value) {
                Reply reply = postTo(port(), "/v1/statistics/update", scoreBody(value), tickets[w]);
                if (reply.status == 200) {
                    acknowledged[w] = value;
                    ++answered;
                } else if (reply.status == 503 && reply.code() == "Unavailable" && reply.retryAfter == "2") {
                    ++unavailable;
                } else {
                    ++other;
                    strangeAnswers[w] = std::to_string(reply.status) + " " + reply.body.dump();
                }
            }
        });
    }
    // Polls for at most 3000 times 10 ms, about 30 seconds, and answers whether the count was
    // reached, so a stuck service fails the test and does not hang it.
    auto waitFor = [](std::atomic<int>& counter, int atLeast) {
        for (int i = 0; i < 3000 && counter < atLeast; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return counter >= atLeast;
    };
    // From here to the join the checks are EXPECT, not ASSERT: an early return would destroy
    // threads still running, which ends the whole program.
    EXPECT_TRUE(waitFor(answered, 50)) << "no writes went through before the outage";
    stopDatabase();
    EXPECT_TRUE(waitFor(unavailable, 20)) << "no Unavailable answers while the database was down";
    startDatabase();
    // Read only after the start has returned, so the 50 further answers cannot be made up of
    // writes from before the outage.
    const int answeredBefore = answered;
    EXPECT_TRUE(waitFor(answered, answeredBefore + 50)) << "the service did not recover by itself";
    stop = true;
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(other, 0) << "an answer neither 200 nor 503 Unavailable, e.g. " << strangeAnswers[0]
                        << strangeAnswers[1] << strangeAnswers[2] << strangeAnswers[3];
    Reply board =
        post("/v1/leaderboard", {{"StatisticName", "HighScore"}, {"MaxResultsCount", 100}}, tickets[0]);
    ASSERT_EQ(board.status, 200);
    std::map<std::string, int> kept = valuesOf(board);
    ASSERT_EQ(kept.size(), static_cast<size_t>(writers));
    int acknowledgedSum = 0, keptSum = 0;
    for (int w = 0; w < writers; ++w) {
        // At least, not equal: a write may be stored although its answer was 503. If 119 was
        // answered 200 and 120 was stored but answered 503, the board holds 120, and nothing
        // promised is lost.
        EXPECT_GE(kept[players[w]], acknowledged[w].load()) << "writer " << w << " lost an answered score";
        acknowledgedSum += acknowledged[w];
        keptSum += kept[players[w]];
    }
    std::printf("outage: %d writes answered 200, %d answered 503; best scores acknowledged %d, kept %d\n",
                answered.load(), unavailable.load(), acknowledgedSum, keptSum);
}

// PostgreSQL only, because stopDatabase() and startDatabase() refuse the other store.
INSTANTIATE_TEST_SUITE_P(Stores, DatabaseOutage, ::testing::Values(StoreKind::postgres), storeName);

} // namespace
} // namespace zv::test
