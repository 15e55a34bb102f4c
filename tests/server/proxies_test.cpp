// Behind a load balancer: the client a request counts as (in the brakes, the recovery limits,
// the connection caps and the log) is the one a trusted proxy names, in X-Forwarded-For,
// Forwarded or a PROXY header; from anyone else those are ignored. And the connection caps
// themselves: a /64 is one client, and one host's crowd cannot take the last places.
#include "tests/server/raw_client.h"
#include "tests/server/service_fixture.h"

#include <memory>
#include <thread>

namespace zv::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

/// A PROXY protocol v2 header (PROXY command, TCP) naming `client` as the source.
std::string proxyV2(const std::string& client) {
    const bool v6 = client.find(':') != std::string::npos;
    std::string header("\r\n\r\n\0\r\nQUIT\n", 12);
    header += '\x21';              // version 2, PROXY
    header += v6 ? '\x21' : '\x11'; // TCP over IPv6 or IPv4
    const size_t addresses = v6 ? 36 : 12;
    header += static_cast<char>(addresses >> 8);
    header += static_cast<char>(addresses & 0xff);
    unsigned char source[16] = {}, destination[16] = {};
    inet_pton(v6 ? AF_INET6 : AF_INET, client.c_str(), source);
    inet_pton(v6 ? AF_INET6 : AF_INET, v6 ? "::1" : "127.0.0.1", destination);
    const size_t size = v6 ? 16 : 4;
    header.append(reinterpret_cast<const char*>(source), size);
    header.append(reinterpret_cast<const char*>(destination), size);
    header += std::string("\x9c\x40\x20\xd4", 4); // ports 40000 and 8404
    return header;
}

/// The LOCAL command: the proxy's own health check, naming nobody.
const std::string proxyV2Local = std::string("\r\n\r\n\0\r\nQUIT\n", 12) + std::string("\x20\x00\x00\x00", 4);

constexpr const char* healthRequest = "GET /v1/health HTTP/1.1\r\nHost: t\r\n\r\n";

class Proxies : public ServiceTest {
protected:
    /// The client the log line of the request for `path` names ("" when none was logged).
    std::string loggedClient(const std::string& path) {
        const std::string needle = " GET " + path + " ";
        for (const std::string& line : logLines())
            if (size_t at = line.find(needle); at != std::string::npos) return line.substr(0, at);
        return "";
    }
    /// A request from `from` with `headers`, over a connection of its own.
    Answer send(const char* from, const std::string& path, const std::string& headers,
                const std::string& preface = "") {
        RawClient client(port(), from);
        client.send(preface + "GET " + path + " HTTP/1.1\r\nHost: t\r\n" + headers + "\r\n");
        return client.answer();
    }
    /// An e-mail login of `address` with `password` through a proxy on 127.0.0.1 naming `client`.
    Reply loginVia(const std::string& client, const std::string& address, const std::string& password) {
        return postVia(client, "/v1/login/email", {{"Email", address}, {"Password", password}});
    }
    Reply postVia(const std::string& client, const std::string& path, json body) {
        body["TitleId"] = title;
        httplib::Client proxy("127.0.0.1", port());
        auto result = proxy.Post(path.c_str(), {{"X-Forwarded-For", client}}, body.dump(), "application/json");
        Reply reply;
        if (!result) return reply;
        reply.status = result->status;
        reply.body = json::parse(result->body, nullptr, false);
        reply.retryAfter = result->get_header_value("Retry-After");
        return reply;
    }
    void trust(std::vector<std::string> proxies, const char* header = "X-Forwarded-For", bool proxyProtocol = false) {
        options.trustedProxies = std::move(proxies);
        options.forwardedHeader = header;
        options.proxyProtocol = proxyProtocol;
        restart();
    }
};

TEST_P(Proxies, TheClientIsWhomATrustedProxyNamesAndNoOneElseIsBelieved) {
    struct Case {
        const char* from;    ///< the socket's address
        std::string headers; ///< as sent
        const char* client;  ///< whom the request counts as
    };
    struct Setting {
        std::vector<std::string> trusted;
        const char* header;
        std::vector<Case> cases;
    };
    const std::vector<Setting> settings = {
        {{"127.0.0.1", "10.0.0.0/8"},
         "X-Forwarded-For",
         {
             {"127.0.0.5", "X-Forwarded-For: 203.0.113.9\r\n", "127.0.0.5"}, // not a proxy: ignored
             {"127.0.0.1", "", "127.0.0.1"},                                 // a proxy's own request
             {"127.0.0.1", "X-Forwarded-For: 203.0.113.9\r\n", "203.0.113.9"},
             {"127.0.0.1", "X-Forwarded-For: 198.51.100.1, 203.0.113.9\r\n", "203.0.113.9"}, // forged left part
             {"127.0.0.1", "X-Forwarded-For: 203.0.113.9, 10.1.2.3\r\n", "203.0.113.9"}, // through two proxies
             {"127.0.0.1", "X-Forwarded-For: 198.51.100.1\r\nX-Forwarded-For: 203.0.113.9\r\n", "203.0.113.9"},
             {"127.0.0.1", "x-forwarded-for: 203.0.113.9:4711\r\n", "203.0.113.9"},
             {"127.0.0.1", "X-Forwarded-For: [2001:db8::7]:4711\r\n", "2001:db8::7"},
             {"127.0.0.1", "X-Forwarded-For: 203.0.113.9, garbage\r\n", "127.0.0.1"}, // the proxy's word fails
             {"127.0.0.1", "X-Forwarded-For: 10.0.0.1, 10.0.0.2\r\n", "10.0.0.1"},   // proxies all the way
             {"127.0.0.1", "Forwarded: for=203.0.113.9\r\n", "127.0.0.1"},          // the other header
         }},
        {{"127.0.0.0/8"},
         "Forwarded",
         {
             {"127.0.0.3", "Forwarded: for=192.0.2.60;proto=http, for=\"[2001:db8:cafe::17]:4711\"\r\n",
              "2001:db8:cafe::17"},
             {"127.0.0.3", "Forwarded: For=\"192.0.2.60:80\";by=127.0.0.3\r\n", "192.0.2.60"},
             {"127.0.0.3", "Forwarded: for=192.0.2.60, for=unknown\r\n", "127.0.0.3"},
             {"127.0.0.3", "Forwarded: for=_hidden\r\n", "127.0.0.3"},
             {"127.0.0.3", "X-Forwarded-For: 203.0.113.9\r\n", "127.0.0.3"},
         }},
    };
    int number = 0;
    for (const Setting& setting : settings) {
        trust(setting.trusted, setting.header);
        for (const Case& c : setting.cases) {
            const std::string path = "/v1/case-" + std::to_string(number++);
            SCOPED_TRACE(path + " from " + c.from + ": " + c.headers);
            EXPECT_EQ(send(c.from, path, c.headers).status, 404);
            EXPECT_EQ(loggedClient(path), c.client);
        }
    }
}

TEST_P(Proxies, ThroughAProxyAStrangersGuessesHoldOnlyTheStranger) {
    trust({"127.0.0.1"});
    const std::string owner = "owner@example.com", password = "right-password";
    ASSERT_EQ(post("/v1/register", {{"Email", owner}, {"Password", password}}).status, 200);
    for (int i = 0; i < 6; ++i) loginVia("203.0.113.66", owner, "wrong-guess");
    EXPECT_EQ(loginVia("203.0.113.66", owner, "wrong-guess").code(), "TooManyAttempts") << "the stranger is held";
    EXPECT_EQ(loginVia("198.51.100.7", owner, password).status, 200) << "the owner, through the same proxy";

    // Twenty players asking for recovery through the proxy are twenty sources, not one.
    for (int i = 0; i < 21; ++i) {
        const std::string player = "198.51.100." + std::to_string(20 + i);
        Reply reply = postVia(player, "/v1/account/recovery", {{"Email", "p" + std::to_string(i) + "@example.com"}});
        EXPECT_EQ(reply.status, 200) << player << " " << reply.body.dump();
    }

    // Anyone else naming a client in the header is itself the client, and held as itself.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(postFrom("127.0.0.9", "/v1/login/email", {{"Email", owner}, {"Password", "x-guess-" + std::to_string(i)}})
                      .code(),
                  "WrongCredentials");
    httplib::Client spoofer("127.0.0.1", port());
    spoofer.set_interface("127.0.0.9");
    auto spoofed = spoofer.Post("/v1/login/email", {{"X-Forwarded-For", "192.0.2.200"}},
                                json{{"TitleId", title}, {"Email", owner}, {"Password", "x-guess"}}.dump(),
                                "application/json");
    ASSERT_TRUE(spoofed);
    EXPECT_EQ(spoofed->status, 429) << "a header from an untrusted peer names nobody";
}

TEST_P(Proxies, AProxyHasNoAddressCapAndAProxyHeaderMakesTheConnectionItsClients) {
    options.maxConnectionsPerAddress = 3;
    trust({"127.0.0.1"}, "X-Forwarded-For", true);
    auto open = [&](const std::string& preface, const char* from = "127.0.0.1") {
        auto client = std::make_unique<RawClient>(port(), from);
        client->send(preface + healthRequest);
        Answer answer = client->answer();
        return std::pair{std::move(client), answer};
    };
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        auto [client, answer] = open(proxyV2("203.0.113.5"));
        EXPECT_EQ(answer.status, 200) << i;
        held.push_back(std::move(client));
    }
    EXPECT_EQ(open(proxyV2("203.0.113.5")).second.code(), "TooManyConnections") << "that client's cap";
    // One /64 is one client, as for the brakes.
    for (int i = 0; i < 3; ++i) {
        auto [client, answer] = open(proxyV2("2001:db8:1:2::" + std::to_string(i + 1)));
        EXPECT_EQ(answer.status, 200) << i;
        held.push_back(std::move(client));
    }
    EXPECT_EQ(open(proxyV2("2001:db8:1:2:ffff::9")).second.code(), "TooManyConnections") << "the same /64";
    EXPECT_EQ(open(proxyV2("2001:db8:1:3::1")).second.status, 200) << "the next /64";
    // Well past the cap of one address, the proxy's own: health checks and version 1 lines.
    for (int i = 0; i < 3; ++i) {
        auto [client, answer] = open(proxyV2Local);
        EXPECT_EQ(answer.status, 200) << i;
        held.push_back(std::move(client));
    }
    EXPECT_EQ(open("PROXY TCP4 192.0.2.44 127.0.0.1 40000 8404\r\n").second.status, 200);
    auto logs = [&](const std::string& start) {
        for (const std::string& line : logLines())
            if (line.starts_with(start)) return true;
        return false;
    };
    EXPECT_TRUE(logs("192.0.2.44 GET /v1/health 200")) << "the v1 line's client";
    EXPECT_TRUE(logs("2001:db8:1:2::3 GET /v1/health 200")) << "a v2 header's IPv6 client";
    EXPECT_TRUE(logs("127.0.0.1 GET /v1/health 200")) << "the proxy's own check";

    struct Refused {
        const char* what;
        std::string preface;
        const char* from;
        int status; ///< 0: closed unanswered
    };
    const Refused refused[] = {
        {"a proxy's connection without its header", "", "127.0.0.1", 0},
        {"a header of an unknown version", std::string("\r\n\r\n\0\r\nQUIT\n\x31\x11\x00\x0c", 16), "127.0.0.1", 0},
        {"a header shorter than its addresses", std::string("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x04", 16) + "abcd",
         "127.0.0.1", 0},
        {"a v1 line of no known form", "PROXY TCP5 a b c d\r\n", "127.0.0.1", 0},
        {"a v1 line with a port over 65535", "PROXY TCP4 192.0.2.44 127.0.0.1 65536 8404\r\n", "127.0.0.1", 0},
        {"a v1 line with a port of letters", "PROXY TCP4 192.0.2.44 127.0.0.1 40000 http\r\n", "127.0.0.1", 0},
        {"a v1 line with a port of leading zeros", "PROXY TCP4 192.0.2.44 127.0.0.1 040000 8404\r\n", "127.0.0.1", 0},
        {"a v1 line whose addresses differ in family", "PROXY TCP4 192.0.2.44 ::1 40000 8404\r\n", "127.0.0.1", 0},
        {"a header from a peer that is no proxy", proxyV2("203.0.113.77"), "127.0.0.6", 400},
    };
    for (const Refused& r : refused) {
        RawClient client(port(), r.from);
        client.send(r.preface + healthRequest);
        EXPECT_EQ(client.answer().status, r.status) << r.what;
        EXPECT_LT(client.untilClosed(2000ms).count(), 2000) << r.what;
    }
}

TEST_P(Proxies, OneHostsCrowdLeavesTheLastQuarterToClientsHoldingFew) {
    options.maxConnections = 40; // three quarters: 30
    restart();
    std::vector<std::unique_ptr<RawClient>> held;
    auto open = [&](const char* from) {
        held.push_back(std::make_unique<RawClient>(port(), from));
        held.back()->send(healthRequest);
        return held.back()->answer();
    };
    for (const char* crowd : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        for (int i = 0; i < 10; ++i) EXPECT_EQ(open(crowd).status, 200) << crowd << " " << i;
    Answer more = open("127.0.0.2");
    EXPECT_EQ(more.code(), "TooManyConnections") << "the crowd holds its three quarters";
    EXPECT_NE(more.body.find("nearly full"), std::string::npos) << more.body;
    for (int i = 0; i < 10; ++i) {
        const std::string newcomer = "127.0.1." + std::to_string(i + 1);
        EXPECT_EQ(open(newcomer.c_str()).status, 200) << "a newcomer " << newcomer;
    }
    EXPECT_EQ(open("127.0.2.1").code(), "TooManyConnections") << "forty in all";
}

// The layer does not depend on the store; the brakes count in it alike on both.
INSTANTIATE_TEST_SUITE_P(Stores, Proxies, ::testing::Values(StoreKind::sqlite), storeName);

} // namespace
} // namespace zv::test
