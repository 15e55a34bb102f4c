// The answers from outside as a recording and its replay see them: every answer is told to the
// device's observer before its handler runs, without the session ticket; a device that holds its
// requests sends nothing and hands each one the answer it is given.
#include "tests/engine/fixtures.h"

#include "services/backend_client.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace zv;

namespace {

// Follows an answer from the transport to the game's handler, with an in-process FakeService in
// place of the network. Each test gives the device a client built on that transport before it
// makes a request. In the first, the service's answers pass the observer and reach the handler in
// the next frame. In the second, the device holds its requests and the test supplies the answers
// itself, matched by kind and request number, while the service's count must stay at zero.
constexpr const char* secretTicket = "ticket-3f9c2a";

/// A service that logs everyone in as P-7 and counts what reaches it.
struct FakeService {
    // Atomic because the client calls the transport from its worker threads while the test reads
    // the count.
    std::atomic<int> exchanges{0};
    // Not guarded, so read it only after waitForAnswers, when no exchange is still writing it.
    std::string lastTicket;
    // The returned function works on this object through its pointer, not on a copy, so the counts
    // and the ticket show up here.
    BackendTransport transport() {
        return [this](const BackendExchange& e) {
            ++exchanges;
            lastTicket = e.ticket;
            if (e.path == "/v1/login/custom-id")
                return BackendAnswer{
                    200, std::string(R"({"PlayerId":"P-7","SessionTicket":")") + secretTicket + "\"}", {}};
            // Any path other than the login gets an empty leaderboard, which is enough for the one
            // other call made.
            return BackendAnswer{200, R"({"Leaderboard":[]})", {}};
        };
    }
};

CustomIdLoginRequest deviceLogin() { return CustomIdLoginRequest{"device-1", true, {}}; }

} // namespace

TEST(ServiceAnswers, EachAnswerIsToldBeforeItsHandlerRunsWithoutTheTicket) {
    Harness h{[](World&) {}};
    FakeService service;
    HeadlessDevice& device = h.device();
    // Answers go through the device's own main-thread queue, which is why handlers wait for a step
    // of the harness.
    device.backendClient =
        std::make_shared<BackendClient>("http://service", device.postToMainThread, service.transport());
    std::vector<ServiceAnswer> told;
    std::string loggedInAs;
    device.observeAnswers([&](const ServiceAnswer& a) {
        // Checked on the first answer only: loggedInAs is still empty then if the observer runs
        // before the handler, and is rightly set by the time the second answer comes.
        if (told.empty()) {
            EXPECT_TRUE(loggedInAs.empty()) << "told after the handler ran";
        }
        told.push_back(a);
    });
    device.backend().loginWithCustomId(deviceLogin(), [&](const LoginResult& r) { loggedInAs = r.PlayerId; },
                                       {});
    // Waiting lets the exchange finish on its worker; the step after it runs the handler. Without
    // the wait, the frame could pass before the answer is there.
    device.waitForAnswers();
    h.step(1);
    EXPECT_EQ(loggedInAs, "P-7");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, ServiceAnswer::Kind::Backend);
    EXPECT_EQ(told[0].request, 0u);
    EXPECT_EQ(told[0].operation, "LoginWithCustomId");
    EXPECT_EQ(told[0].status, 200);
    EXPECT_EQ(told[0].body.find(secretTicket), std::string::npos) << told[0].body;
    // The ticket is replaced and not cut out, so the body keeps its SessionTicket field and can
    // log a replay in.
    EXPECT_NE(told[0].body.find(BackendClient::ticketLeftOut), std::string::npos) << told[0].body;

    // The client itself keeps the real ticket for the requests that follow.
    device.backend().getLeaderboard(LeaderboardRequest{"HighScore", 0, 10}, [](const LeaderboardResult&) {},
                                    {});
    device.waitForAnswers();
    h.step(1);
    EXPECT_EQ(service.lastTicket, secretTicket);
    ASSERT_EQ(told.size(), 2u);
    // Backend requests are numbered in the order they are made, whatever the operation: the login
    // was 0 and the leaderboard is 1.
    EXPECT_EQ(told[1].request, 1u);
}

TEST(ServiceAnswers, AHoldingDeviceSendsNothingAndTakesTheAnswersItIsGiven) {
    Harness h{[](World&) {}};
    FakeService service;
    HeadlessDevice& device = h.device();
    device.backendClient =
        std::make_shared<BackendClient>("http://service", device.postToMainThread, service.transport());
    // Has to come before the requests, so that they are kept back from the start.
    device.holdRequests();

    std::string loggedInAs;
    std::optional<HttpResponse> probed;
    device.backend().loginWithCustomId(deviceLogin(), [&](const LoginResult& r) { loggedInAs = r.PlayerId; },
                                       {});
    // The address does not matter, as a held request is not sent.
    device.httpGet("http://127.0.0.1:9/v1/health", [&](HttpResponse r) { probed = std::move(r); });
    h.step(3);
    EXPECT_TRUE(loggedInAs.empty() && !probed) << "a held request is never answered by itself";

    struct Refused {
        ServiceAnswer answer;
        const char* why;
    };
    // Backend requests and HTTP GETs are numbered separately from 0. Two requests are held, yet
    // GET #1 does not exist, because the login is backend #0 and the probe is GET #0.
    for (const Refused& r : {
             Refused{{ServiceAnswer::Kind::Backend, 0, "GetLeaderboard", 200, "{}", ""},
                     "backend request #0 is LoginWithCustomId, and the recording answers GetLeaderboard"},
             Refused{
                 {ServiceAnswer::Kind::Backend, 4, "GetLeaderboard", 200, "{}", ""},
                 "the recording answers backend request #4 (GetLeaderboard), which the game has not made"},
             Refused{{ServiceAnswer::Kind::HttpGet, 1, "", 200, "", ""},
                     "the recording answers HTTP GET #1, which the game has not made"},
         }) {
        std::string why;
        // A refusal must leave the held requests as they were; the right answers for both #0
        // requests are still accepted below.
        EXPECT_FALSE(device.answer(r.answer, why)) << r.why;
        EXPECT_EQ(why, r.why);
    }

    std::string why;
    // The login body as the observer would have recorded it, with the placeholder where the ticket
    // was.
    const std::string recorded =
        std::string(R"({"PlayerId":"P-7","SessionTicket":")") + BackendClient::ticketLeftOut + "\"}";
    ASSERT_TRUE(device.answer({ServiceAnswer::Kind::Backend, 0, "LoginWithCustomId", 200, recorded, ""}, why))
        << why;
    ASSERT_TRUE(device.answer({ServiceAnswer::Kind::HttpGet, 0, "", 503, "down", ""}, why)) << why;
    // An accepted answer uses its request up, so the same number cannot be answered again, even
    // before the frame that delivers it.
    EXPECT_FALSE(device.answer({ServiceAnswer::Kind::HttpGet, 0, "", 503, "down", ""}, why))
        << "answered twice";
    EXPECT_TRUE(loggedInAs.empty()) << "an answer reaches the game at the start of the next frame";
    h.step(1);
    EXPECT_EQ(loggedInAs, "P-7");
    ASSERT_TRUE(probed.has_value());
    EXPECT_EQ(probed->status, 503);
    EXPECT_EQ(probed->body, "down");
    EXPECT_TRUE(device.backend().loggedIn()) << "the stand-in ticket logs the replay in as the run was";
    EXPECT_EQ(service.exchanges, 0) << "a replay asks the service nothing";
}
