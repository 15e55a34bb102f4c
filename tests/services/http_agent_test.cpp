// The game's HTTP requests against a service that misbehaves: each ends by its deadline however
// slowly the answer comes, an answer is refused once it passes the cap, connections are kept
// between requests, and a cancel ends every request on its way at once.
#include "services/backend_client.h"
#include "services/http_agent.h"
#include "tests/services/fake_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace zv;
using zv::test::FakeBackend;

namespace {

// Measures how requests end when the service is slow, sends too much or refuses. Each test starts
// a FakeBackend in one mode, sends requests to it through HttpAgent or BackendClient, and checks
// the time taken, the error text and the backend's own counts. seen waits on the request count, so
// that a cancel or a teardown meets requests that are really on their way. Times come from the
// steady clock, which a change of the system time does not move.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

HttpRequest login(const FakeBackend& b) {
    return HttpRequest{b.address() + "/v1/login/custom-id", true, R"({"CustomId":"x"})", {}};
}

/// Waits (ten seconds at most) until the backend has seen `count` requests.
bool seen(const FakeBackend& b, int count) {
    const auto start = std::chrono::steady_clock::now();
    while (b.requests() < count && secondsSince(start) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Looks at the count once more, so running out of time gives false and the caller's assert
    // reports it.
    return b.requests() >= count;
}

} // namespace

TEST(HttpAgent, AnExchangeEndsByItsDeadlineOrItsCapWhateverTheServiceSends) {
    struct Case {
        FakeBackend::Mode mode;
        double deadline;
        const char* error;
    };
    // A trickling service sends a byte now and then for ever, and an endless one without pause: the
    // exchange ends only because its deadline covers the whole exchange and its cap the whole answer.
    const Case cases[] = {
        {FakeBackend::Mode::Trickle, 1, "no whole answer from http://127.0.0.1:"},
        {FakeBackend::Mode::Oversized, 10, "is larger than 1 MiB"},
        {FakeBackend::Mode::Endless, 10, "is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        FakeBackend backend(c.mode);
        HttpAgent agent(c.deadline);
        HttpResponse r = agent.exchange(login(backend));
        EXPECT_EQ(r.status, 0) << c.error;
        EXPECT_TRUE(r.body.empty()) << c.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

TEST(HttpAgent, ConnectionsAreKeptBetweenExchanges) {
    FakeBackend backend(FakeBackend::Mode::Quick);
    HttpAgent agent;
    for (int i = 0; i < 5; ++i) {
        HttpResponse r = agent.exchange(login(backend));
        EXPECT_EQ(r.status, 401) << r.error;
        EXPECT_NE(r.body.find("Refused"), std::string::npos);
    }
    EXPECT_EQ(backend.requests(), 5);
    // The backend counts a connection each time it accepts one, so a single one for five requests
    // proves that it was reused.
    EXPECT_EQ(backend.connections(), 1);
}

TEST(HttpAgent, ACancelEndsTheExchangesOnTheirWayAtOnceAndRefusesLaterOnes) {
    FakeBackend backend(FakeBackend::Mode::Trickle);
    HttpAgent agent;
    HttpResponse answers[2];
    std::thread a([&] { answers[0] = agent.exchange(login(backend)); });
    std::thread b([&] { answers[1] = agent.exchange(login(backend)); });
    ASSERT_TRUE(seen(backend, 2));
    agent.cancel();
    a.join();
    b.join();
    // Ended by the cancel, not by their deadline (which says "no whole answer").
    for (const HttpResponse& r : answers) EXPECT_EQ(r.error, "cancelled: the game is closing");
    EXPECT_EQ(agent.exchange(login(backend)).error, "cancelled: the game is closing");
    EXPECT_EQ(backend.requests(), 2);
}

TEST(BackendClient, GoesAwayAtOnceWithItsRequestsOnATricklingService) {
    FakeBackend backend(FakeBackend::Mode::Trickle);
    int handled = 0;
    auto client =
        std::make_unique<BackendClient>(backend.address(), [&](std::function<void()>) { ++handled; });
    client->setTitleId("ZELVO");
    for (int i = 0; i < 3; ++i)
        client->loginWithCustomId(
            CustomIdLoginRequest{}, [](const LoginResult&) {}, [](const BackendError&) {});
    ASSERT_TRUE(seen(backend, 2)); // two workers: the third waits its turn
    // Going away cancels the client's agent: the exchanges end as the agent's cancel test shows,
    // and the queued third is never sent.
    client.reset();
    EXPECT_EQ(backend.requests(), 2);
    EXPECT_EQ(handled, 0) << "nobody is left to hand an answer to";
}

TEST(BackendClient, KeepsOneConnectionForItsRequestsAndReportsTheRefusals) {
    FakeBackend backend(FakeBackend::Mode::Quick);
    std::vector<std::function<void()>> posted;
    std::mutex mutex;
    // Called on the client's worker thread, hence the lock. The tasks are only stored here and run
    // later by the test, so the handlers write reports on one thread.
    BackendClient client(backend.address(), [&](std::function<void()> task) {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(task));
    });
    std::vector<std::string> reports;
    for (int i = 0; i < 3; ++i) {
        client.getUserInventory(
            InventoryRequest{}, [](const InventoryResult&) {},
            [&](const BackendError& e) { reports.push_back(e.report()); });
        // Keeps the requests from overlapping. With two workers, two at the same time could each
        // need a connection, and the count of one would not hold.
        client.waitUntilIdle();
    }
    for (auto& task : posted) task();
    ASSERT_EQ(reports.size(), 3u);
    // The report joins the operation, the HTTP status, and the code and message taken from the
    // JSON body.
    EXPECT_EQ(reports[0], "GetUserInventory failed: HTTP 401 Refused: a fake service");
    EXPECT_EQ(backend.connections(), 1) << "one connection for the three requests";
}
