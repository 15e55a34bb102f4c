// The HTTP layer under clients that misbehave: slow, idle, pipelining, too many, with doubtful
// framing, or with a path made to forge a log line. Raw sockets over loopback, so that the test
// sends exactly the bytes it means.
#include "tests/server/raw_client.h"
#include "tests/server/service_fixture.h"

#include <chrono>
#include <thread>

namespace zv::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Has no Connection header, so under HTTP/1.1 the connection stays open after the answer. The
// idle-timeout and cap tests rely on that.
constexpr const char* healthRequest = "GET /v1/health HTTP/1.1\r\nHost: t\r\n\r\n";

class HttpLayer : public ServiceTest {
protected:
    /// Whether a health probe on a new connection is answered (it gives up after `limit`).
    bool probeAnswered(Ms limit = 3000ms) {
        RawClient client(port());
        client.send(healthRequest);
        return client.answer(limit).status == 200;
    }
};

TEST_P(HttpLayer, SlowAndIdleClientsDoNotHoldTheService) {
    options.threads = 4; // the game's own service: once, each open connection took one of these
    restart();
    std::string ticket = deviceTicket("device-s");
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 80; ++i) {
        held.push_back(std::make_unique<RawClient>(port(), "127.0.0.2"));
        held.back()->send("POST /v1/inventory HTTP/1.1\r\n"); // and never the rest
    }
    for (int i = 0; i < 200; ++i) held.push_back(std::make_unique<RawClient>(port(), "127.0.0.3"));
    std::this_thread::sleep_for(100ms); // every one accepted and waiting

    EXPECT_TRUE(probeAnswered());
    EXPECT_EQ(post("/v1/inventory", json::object(), ticket).status, 200) << "the workers are free too";
    // The service stops with them still open (the fixture's teardown).
}

TEST_P(HttpLayer, PipelinedRequestsAreAnsweredInOrderAtOnce) {
    RawClient client(port());
    client.send(
        std::string(healthRequest) +
        "POST /v1/inventory HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\nContent-Length: 19\r\n\r\n{\"TitleId\":\"ZELVO\"}" +
        "POST /v1/nothing HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}" + healthRequest);
    std::vector<Answer> got = client.answers(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].status, 200);
    EXPECT_EQ(got[1].code(), "TicketRequired");
    EXPECT_EQ(got[2].code(), "NotFound");
    EXPECT_EQ(got[3].status, 200);
}

TEST_P(HttpLayer, ABodyAfterOneHundredContinue) {
    RawClient client(port());
    std::string body = json{{"TitleId", title}, {"CustomId", "device-c"}, {"CreateAccount", true}}.dump();
    client.send("POST /v1/login/custom-id HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_EQ(client.answer().status, 100);
    client.send(body);
    EXPECT_EQ(client.answer().status, 200);
}

TEST_P(HttpLayer, OneDeadlineForAWholeRequestAndAnIdleTimeout) {
    options.requestDeadline = 600ms;
    options.idleTimeout = 300ms;
    restart();
    struct Case {
        const char* name;
        std::string first;   // sent at once
        const char* trickle; // then one byte of it every 100 ms, each read well within the deadline
    };
    const std::vector<Case> cases = {
        {"a head that never ends", "POST /v1/inventory HTTP/1.1\r\n", "X-Slow: aaaaaaaaaaaaaaaaaaaaaaaa"},
        {"a body that never ends", "POST /v1/inventory HTTP/1.1\r\nContent-Length: 50\r\n\r\n",
         "{\"TitleId\":\"ZELVO\"                     "},
        {"a kept-alive connection without a next request", healthRequest, ""},
    };
    for (const Case& c : cases) {
        RawClient client(port());
        client.send(c.first);
        const char* byte = c.trickle;
        for (; *byte && !client.closed(); ++byte) {
            client.untilClosed(100ms);
            if (!client.closed()) client.send(std::string_view(byte, 1));
        }
        client.untilClosed(3000ms);
        EXPECT_TRUE(client.closed()) << c.name;
        // Each byte came well within the deadline, and still the whole request had to end by it:
        // the service closed before the trickle was over (2.4 s of it against 0.6 s).
        if (*c.trickle) {
            EXPECT_NE(*byte, '\0') << c.name << ": the deadline restarted with each read";
        }
    }
    EXPECT_TRUE(probeAnswered());
}

TEST_P(HttpLayer, ConnectionsBeyondTheCapsAreRefusedSayingSo) {
    options.maxConnections = 6;
    options.maxConnectionsPerAddress = 4;
    restart();
    auto open = [&](const char* from) {
        auto client = std::make_unique<RawClient>(port(), from);
        client->send(healthRequest);
        Answer answer = client->answer();
        return std::pair{std::move(client), answer};
    };
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 4; ++i) {
        auto [client, answer] = open("127.0.0.1");
        EXPECT_EQ(answer.status, 200) << "connection " << i;
        held.push_back(std::move(client));
    }
    auto [fifth, refused] = open("127.0.0.1");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.code(), "TooManyConnections");
    EXPECT_NE(refused.head.find("Retry-After: 1"), std::string::npos) << refused.head;
    fifth->untilClosed(2000ms);
    EXPECT_TRUE(fifth->closed()) << "a refused connection is closed";

    for (int i = 0; i < 2; ++i) {
        auto [client, answer] = open("127.0.0.2");
        EXPECT_EQ(answer.status, 200) << "another address, connection " << i;
        held.push_back(std::move(client));
    }
    EXPECT_EQ(open("127.0.0.3").second.code(), "TooManyConnections") << "six in all";

    held.erase(held.begin()); // one of the first address leaves
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(open("127.0.0.1").second.status, 200) << "its place is free again";
}

TEST_P(HttpLayer, RequestsWhoseLengthReadsTwoWaysAreRefused) {
    const std::string body = R"({"TitleId":"ZELVO"})";
    const std::string length = std::to_string(body.size());
    const std::vector<std::string> heads = {
        "Content-Length: " + length + "\r\nContent-Length: " + length,
        "Content-Length: " + length + ", " + length,
        "Content-Length: " + length + "\r\nTransfer-Encoding: chunked",
        "Transfer-Encoding: chunked\r\nContent-Length: " + length,
        "Transfer-Encoding: gzip\r\nContent-Length: " + length,
    };
    for (const std::string& head : heads) {
        RawClient client(port());
        client.send("POST /v1/inventory HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n" + head + "\r\n\r\n" + body);
        Answer answer = client.answer();
        EXPECT_EQ(answer.status, 400) << head;
        EXPECT_EQ(answer.code(), "BadRequest") << head;
        client.untilClosed(2000ms);
        EXPECT_TRUE(client.closed()) << "and the connection is closed: " << head;
    }
    EXPECT_TRUE(probeAnswered());
}

TEST_P(HttpLayer, HeadsAreReadAsTheStandardSaysAndBodiesOnlyAsJson) {
    const std::string ticket = deviceTicket("device-heads");
    const std::string body = R"({"TitleId":"ZELVO"})";
    const std::string sized = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string json = "Content-Type: application/json\r\n";
    const std::string bearer = "Authorization: Bearer " + ticket + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"a folded header line", "POST /v1/inventory HTTP/1.1\r\nHost: t\r\nX-Note: one\r\n  two\r\n" + json + bearer + sized,
         400, "BadRequest"},
        {"a header folded with a tab", "POST /v1/inventory HTTP/1.1\r\nHost: t\r\n" + json + bearer + "\tX-Y: z\r\n" + sized,
         400, "BadRequest"},
        {"HTTP/1.1 without Host", "POST /v1/inventory HTTP/1.1\r\n" + json + bearer + sized, 400, "BadRequest"},
        {"two Hosts", "POST /v1/inventory HTTP/1.1\r\nHost: t\r\nHost: u\r\n" + json + bearer + sized, 400, "BadRequest"},
        {"HTTP/1.0 without Host", "POST /v1/inventory HTTP/1.0\r\n" + json + bearer + sized, 200, ""},
        {"Transfer-Encoding in capitals",
         "POST /v1/inventory HTTP/1.1\r\nHost: t\r\n" + json + bearer + "Transfer-Encoding: Chunked\r\n\r\n13\r\n" + body +
             "\r\n0\r\n\r\n",
         200, ""},
        {"the scheme in lower case", "POST /v1/inventory HTTP/1.1\r\nHost: t\r\n" + json + "authorization: bearer " + ticket +
             "\r\n" + sized, 200, ""},
        {"JSON with its character set",
         "POST /v1/inventory HTTP/1.1\r\nHost: t\r\nContent-Type: Application/JSON; charset=utf-8\r\n" + bearer + sized, 200, ""},
        {"no Content-Type", "POST /v1/inventory HTTP/1.1\r\nHost: t\r\n" + bearer + sized, 415, "UnsupportedMediaType"},
        {"a form, as any web page may send", "POST /v1/login/custom-id HTTP/1.1\r\nHost: t\r\n"
             "Content-Type: application/x-www-form-urlencoded\r\n" + sized, 415, "UnsupportedMediaType"},
        {"plain text", "POST /v1/account/recovery HTTP/1.1\r\nHost: t\r\nContent-Type: text/plain\r\n" + sized, 415,
         "UnsupportedMediaType"},
        {"a look-alike type", "POST /v1/login/email HTTP/1.1\r\nHost: t\r\nContent-Type: application/jsonx\r\n" + sized, 415,
         "UnsupportedMediaType"},
    };
    for (const Case& c : cases) {
        RawClient client(port());
        client.send(c.request);
        Answer answer = client.answer();
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        EXPECT_EQ(answer.code(), c.code) << c.what;
    }
    // A body over the run's own limit is refused naming that limit, not the others' 16 KiB.
    RawClient client(port());
    client.send("POST /v1/runs/submit HTTP/1.1\r\nHost: t\r\n" + json + bearer + "Content-Length: 999999999\r\n\r\n");
    Answer answer = client.answer();
    EXPECT_EQ(answer.status, 413);
    EXPECT_EQ(answer.code(), "BodyTooLarge");
    EXPECT_EQ(answer.body.find("16 KiB"), std::string::npos) << answer.body;
    const std::string runLimit = std::to_string(((options.maxRecordingBytes + 2) / 3 * 4 + 4096) / 1024) + " KiB";
    EXPECT_NE(answer.body.find(runLimit), std::string::npos) << answer.body;
    EXPECT_TRUE(probeAnswered());
}

TEST_P(HttpLayer, RequestedPathsCannotForgeLogLines) {
    RawClient client(port());
    // %0A and %0D decode to a line feed and a carriage return. Written to the log as they are,
    // they would put the rest of the path on a line of its own that looks like the server's.
    client.send("GET /v1/x%0Azelvora-server%20error:%20FORGED%0D HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(client.answer().code(), "NotFound");
    bool logged = false;
    for (const std::string& line : logLines()) {
        for (char c : line)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << "a control character in: " << line;
        // The expected line holds a backslash, `x0a` and `x0d` as plain characters, followed by
        // the status. One match is enough, while the loop above checks every line.
        logged = logged || line.find("/v1/x\\x0azelvora-server error: FORGED\\x0d 404") != std::string::npos;
    }
    EXPECT_TRUE(logged) << "the request's own line shows the path, escaped";
}

TEST_P(HttpLayer, ABodyIsNotReadBeforeItsRouteAndTicketAreChecked) {
    const std::string forged(64, 'a');
    struct Case {
        const char* what;
        std::string head; ///< sent; its body never is
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"a run without a ticket", "POST /v1/runs/submit HTTP/1.1\r\nContent-Length: 2800000", 401, "TicketRequired"},
        {"a run with a forged ticket",
         "POST /v1/runs/submit HTTP/1.1\r\nAuthorization: Bearer " + forged + "\r\nContent-Length: 2800000", 401,
         "InvalidTicket"},
        {"a chunked run without a ticket", "POST /v1/runs/submit HTTP/1.1\r\nTransfer-Encoding: chunked", 401,
         "TicketRequired"},
        {"a run that waits for 100 Continue without a ticket",
         "POST /v1/runs/submit HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2800000", 401, "TicketRequired"},
        {"a small body of a ticket's request, still to come", "POST /v1/inventory HTTP/1.1\r\nContent-Length: 100", 401,
         "TicketRequired"},
        {"a body for no route", "POST /v1/nothing HTTP/1.1\r\nContent-Length: 10000", 404, "NotFound"},
        {"a chunked body for no route", "POST /v1/nothing HTTP/1.1\r\nTransfer-Encoding: chunked", 404, "NotFound"},
    };
    for (const Case& c : cases) {
        RawClient client(port());
        client.send(c.head + "\r\nHost: t\r\nContent-Type: application/json\r\n\r\n");
        Answer answer = client.answer();
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(answer.code(), c.code) << c.what;
        EXPECT_NE(answer.head.find("Connection: close"), std::string::npos) << c.what;
        client.untilClosed(3000ms);
        EXPECT_TRUE(client.closed()) << "closed with its body unread: " << c.what;
    }
    // With its ticket the body is read: after a 100 Continue when the client waits for one.
    const std::string ticket = deviceTicket("device-h");
    const std::string body = R"({"TitleId":"ZELVO"})";
    RawClient client(port());
    client.send("POST /v1/inventory HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\nAuthorization: Bearer " + ticket +
                "\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_EQ(client.answer().status, 100);
    client.send(body);
    EXPECT_EQ(client.answer().status, 200);
}

TEST_P(HttpLayer, LargeBodiesReadAtOnceShareABudget) {
    options.maxRecordingBytes = 40u << 20; // a run's body up to about 53 MiB: three of 50 MiB are over 128 MiB
    restart();
    const std::string ticket = deviceTicket("device-l");
    const std::string head = "POST /v1/runs/submit HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\nAuthorization: Bearer " + ticket +
                             "\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(50u << 20) + "\r\n\r\n";
    std::vector<std::unique_ptr<RawClient>> reading;
    for (int i = 0; i < 2; ++i) {
        reading.push_back(std::make_unique<RawClient>(port()));
        reading.back()->send(head);
        EXPECT_EQ(reading.back()->answer().status, 100) << "body " << i << " has room";
    }
    RawClient third(port());
    third.send(head);
    Answer refused = third.answer();
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.code(), "Busy");
    reading.erase(reading.begin()); // one leaves without its body: its room is free again
    int status = 0;
    for (int attempt = 0; attempt < 50 && status != 100; ++attempt) {
        std::this_thread::sleep_for(20ms);
        RawClient next(port());
        next.send(head);
        status = next.answer().status;
    }
    EXPECT_EQ(status, 100);
}

// The layer does not depend on the store.
INSTANTIATE_TEST_SUITE_P(Stores, HttpLayer, ::testing::Values(StoreKind::sqlite), storeName);

} // namespace
} // namespace zv::test
