// Session tickets: every later request needs a live one, and it acts for its own player only.
#include "tests/server/service_fixture.h"

namespace zv::test {
namespace {

using nlohmann::json;

// One request that needs a ticket. The body leaves out TitleId because `post` adds it when absent.
struct TicketRequest {
    const char* path;
    json body;
};

// The table is built on the first call and shared by the loops before and after expiry, so both
// cover the same paths. Each body must be acceptable as it stands, since the real ticket has to
// get 200 with it.
const std::vector<TicketRequest>& ticketRequests() {
    static const std::vector<TicketRequest> requests = {
        {"/v1/profile/display-name", {{"DisplayName", "Intruder"}}},
        {"/v1/inventory", json::object()},
        {"/v1/statistics/update", {{"Statistics", {{{"StatisticName", "HighScore"}, {"Value", 1}}}}}},
        {"/v1/leaderboard", {{"StatisticName", "HighScore"}}},
    };
    return requests;
}

using Tickets = ServiceTest;

TEST_P(Tickets, MissingForgedAndExpiredTicketsAreRefused) {
    std::string ticket = deviceTicket("device-t");
    std::string forged = ticket;
    // Swapping the first character for a different one keeps the length, so "abc" becomes "bbc"
    // and "xbc" becomes "abc".
    forged[0] = forged[0] == 'a' ? 'b' : 'a';
    struct Case {
        std::string ticket;
        const char* code;
    };
    for (const auto& [path, body] : ticketRequests()) {
        for (const auto& [sent, code] :
             {Case{"", "TicketRequired"}, Case{forged, "InvalidTicket"}, Case{"short", "InvalidTicket"},
              Case{std::string(64, 'g'), "InvalidTicket"}}) {
            Reply reply = post(path, body, sent);
            EXPECT_EQ(reply.status, 401) << path << " with '" << sent << "'";
            EXPECT_EQ(reply.code(), code) << path;
        }
        // Sending the same body with the real ticket shows that the 401s came from the ticket
        // alone, and that the refused tries did not end the session.
        EXPECT_EQ(post(path, body, ticket).status, 200) << path << " with the real ticket";
    }
    // The clock moves only here, so the ticket is exactly 86400 seconds old and must already be
    // refused at that age.
    advanceClock(24 * 3600);
    for (const auto& [path, body] : ticketRequests()) {
        Reply reply = post(path, body, ticket);
        EXPECT_EQ(reply.status, 401) << path << " after 24 hours";
        EXPECT_EQ(reply.code(), "InvalidTicket") << path;
    }
    EXPECT_EQ(post("/v1/inventory", json::object(), deviceTicket("device-t")).status, 200)
        << "a new login works";
}

TEST_P(Tickets, StoredOnlyAsHashes) {
    std::string ticket = deviceTicket("device-h");
    auto rows = readTable("SELECT ticket_hash FROM sessions");
    // One login in a fresh database leaves one session row. The assertion also guards the indexing
    // below.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0][0], ticket);
    // Looking for just the first 16 characters also catches a ticket stored in part or inside a
    // longer value.
    EXPECT_EQ(rows[0][0].find(ticket.substr(0, 16)), std::string::npos);
}

TEST_P(Tickets, NamesAndScoresChangeOnlyForTheTicketsOwnPlayer) {
    std::string alice = deviceTicket("device-alice");
    std::string bob = deviceTicket("device-bob");
    ASSERT_EQ(post("/v1/profile/display-name", {{"DisplayName", "Alice"}}, alice).status, 200);
    ASSERT_EQ(post("/v1/profile/display-name", {{"DisplayName", "Bob"}}, bob).status, 200);
    sendScore(alice, 100);
    sendScore(bob, 50);
    // Bob's request names Alice's player: the service ignores the field and acts for Bob.
    std::string aliceId = board(alice)[0]["PlayerId"];
    // One body serves both requests below.
    json aimed = {{"PlayerId", aliceId},
                  {"DisplayName", "Hacked"},
                  {"Statistics", {{{"StatisticName", "HighScore"}, {"Value", 999}}}}};
    ASSERT_EQ(post("/v1/profile/display-name", aimed, bob).status, 200);
    ASSERT_EQ(post("/v1/statistics/update", aimed, bob).status, 200);

    json rows = board(alice);
    ASSERT_EQ(rows.size(), 2u);
    // Bob's 999 overtakes Alice's 100, so the rows swap places. Had PlayerId been obeyed, Alice's
    // row would carry the new name and score.
    EXPECT_EQ(rows[0]["DisplayName"], "Hacked");
    EXPECT_EQ(rows[0]["StatValue"], 999);
    EXPECT_NE(rows[0]["PlayerId"], aliceId);
    EXPECT_EQ(rows[1]["PlayerId"], aliceId);
    EXPECT_EQ(rows[1]["DisplayName"], "Alice");
    EXPECT_EQ(rows[1]["StatValue"], 100);
}

INSTANTIATE_TEST_SUITE_P(Stores, Tickets, bothStores, storeName);

} // namespace
} // namespace zv::test
