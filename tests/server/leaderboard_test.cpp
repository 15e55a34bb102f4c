// The HighScore board: best values, tie order, positions and pages, and fresh answers.
#include "tests/server/service_fixture.h"

namespace zv::test {
namespace {

using nlohmann::json;
using Leaderboard = ServiceTest;

/// The board's player ids and values, in order.
std::vector<std::pair<std::string, int>> ranking(const json& rows) {
    std::vector<std::pair<std::string, int>> out;
    for (const json& row : rows) out.emplace_back(row["PlayerId"], row["StatValue"]);
    return out;
}

// Covers the two ordering rules together: a lower or equal score leaves a player's row as it was,
// and among equal values the earlier one comes first.
TEST_P(Leaderboard, KeepsEachPlayersBestAndOrdersTiesByWhoReachedThemFirst) {
    std::string a = deviceTicket("device-a"), b = deviceTicket("device-b"), c = deviceTicket("device-c");
    sendScore(b, 300);
    sendScore(a, 500);
    sendScore(c, 300);
    sendScore(a, 200); // lower: accepted, changes nothing
    sendScore(b, 100);
    json rows = board(a);
    ASSERT_EQ(rows.size(), 3u);
    // The ids come from the rows themselves, so the next comparison proves the values only. That
    // the third id is c's shows below, when c's 301 moves exactly that id up to second place.
    std::string idA = rows[0]["PlayerId"], idB = rows[1]["PlayerId"], idC = rows[2]["PlayerId"];
    EXPECT_EQ(ranking(rows), (std::vector<std::pair<std::string, int>>{{idA, 500}, {idB, 300}, {idC, 300}}));

    // c reaches 300 again: no new best, so b stays first among the 300s. Then c beats it.
    sendScore(c, 300);
    EXPECT_EQ(board(a)[1]["PlayerId"], idB);
    sendScore(c, 301);
    EXPECT_EQ(ranking(board(a)),
              (std::vector<std::pair<std::string, int>>{{idA, 500}, {idC, 301}, {idB, 300}}));
    // b later ties c at 301: c reached it first.
    sendScore(b, 301);
    EXPECT_EQ(ranking(board(a)),
              (std::vector<std::pair<std::string, int>>{{idA, 500}, {idC, 301}, {idB, 301}}));
}

// Scores run from 1000 for player 0 to 1110 for player 11, all different, so the expected row can
// be computed from its position without any tie.
TEST_P(Leaderboard, TwelvePlayersGiveATopTenWithPositionsZeroToNine) {
    std::vector<std::string> tickets;
    for (int i = 0; i < 12; ++i) {
        tickets.push_back(deviceTicket("device-" + std::to_string(i)));
        // Only even players get a name, so the board must show both rows with a DisplayName and
        // rows that lack the key altogether.
        if (i % 2 == 0) {
            Reply named =
                post("/v1/profile/display-name", {{"DisplayName", "P" + std::to_string(i)}}, tickets[i]);
            ASSERT_EQ(named.status, 200);
        }
        sendScore(tickets[i], 1000 + 10 * i);
    }
    json top = board(tickets[0]);
    ASSERT_EQ(top.size(), 10u);
    for (int position = 0; position < 10; ++position) {
        // The board runs from the highest score down, so position 0 is player 11 with 1110 and no
        // name, and position 1 is player 10 with 1100 and the name P10.
        int player = 11 - position;
        EXPECT_EQ(top[position]["Position"], position);
        EXPECT_EQ(top[position]["StatValue"], 1000 + 10 * player);
        EXPECT_EQ(top[position].contains("DisplayName"), player % 2 == 0) << "position " << position;
    }
    EXPECT_EQ(top[1]["DisplayName"], "P10");

    // Ten rows are asked for from position 10, but only players 1 and 0 are left, so the page is
    // short: 1010 at position 10, then 1000 at 11.
    json rest = board(tickets[0], 10, 10);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0]["Position"], 10);
    EXPECT_EQ(rest[1]["StatValue"], 1000);
    // A start past the last row is no error: board() also expects status 200 here.
    EXPECT_TRUE(board(tickets[0], 12, 10).empty()) << "past the end";
    json middle = board(tickets[0], 3, 2);
    ASSERT_EQ(middle.size(), 2u);
    // Whole rows are compared, Position included. A page that starts at 3 must therefore number
    // its rows 3 and 4, not 0 and 1.
    EXPECT_EQ(middle[0], top[3]);
    EXPECT_EQ(middle[1], top[4]);
}

TEST_P(Leaderboard, ReadsAfterAChangeSeeTheChange) {
    std::string a = deviceTicket("device-a"), b = deviceTicket("device-b");
    sendScore(a, 10);
    sendScore(b, 5);
    ASSERT_EQ(board(a)[0]["StatValue"], 10); // the answer is now kept
    // b goes from 5 to 20 and overtakes a, so an answer kept from the read above would show 10 in
    // the first row.
    sendScore(b, 20);
    json rows = board(a);
    EXPECT_EQ(rows[0]["StatValue"], 20);
    // A new name changes no score, yet it is part of the board's rows, so it too must make a kept
    // answer give way.
    ASSERT_EQ(post("/v1/profile/display-name", {{"DisplayName", "Bee"}}, b).status, 200);
    EXPECT_EQ(board(a)[0]["DisplayName"], "Bee");
    // This login creates a third account, but the board still has the two rows of a and b.
    EXPECT_TRUE(board(deviceTicket("device-new")).size() == 2) << "a player who never sent a score is absent";
}

// Both players hold 7, so only the stored order of reaching decides who is first. Comparing the
// whole board before and after shows that this order is kept too.
TEST_P(Leaderboard, ScoresSurviveARestart) {
    std::string a = deviceTicket("device-a"), b = deviceTicket("device-b");
    sendScore(a, 7);
    sendScore(b, 7);
    json before = board(a);
    restart();
    EXPECT_EQ(board(deviceTicket("device-a")), before);
    // the order of reaching continues after the restart
    std::string c = deviceTicket("device-c");
    // c ties with both at 7 and must come last, at position 2. An order that began anew with the
    // restart could put it ahead of them.
    sendScore(c, 7);
    EXPECT_EQ(board(c).back()["Position"], 2);
    EXPECT_NE(board(c).back()["PlayerId"], before[0]["PlayerId"]);
    EXPECT_NE(board(c).back()["PlayerId"], before[1]["PlayerId"]);
}

TEST_P(Leaderboard, StatisticsRequestsAreChecked) {
    std::string t = deviceTicket("device-s");
    auto update = [&](json statistics) {
        return post("/v1/statistics/update", {{"Statistics", statistics}}, t);
    };
    struct Case {
        json statistics;
        const char* code;
    };
    // Each entry breaks one rule. The two large numbers lie one step outside the signed 32-bit
    // range, and the pair of HighScore 50 and Nope has a good first half, which the empty board
    // checked after the loop depends on.
    const std::vector<Case> cases = {
        {json::array(), "InvalidField"},
        {json::array({{{"StatisticName", "Coins"}, {"Value", 1}}}), "UnknownStatistic"},
        {json::array({{{"StatisticName", "HighScore"}, {"Value", "10"}}}), "InvalidField"},
        {json::array({{{"StatisticName", "HighScore"}, {"Value", 1.5}}}), "InvalidField"},
        {json::array({{{"StatisticName", "HighScore"}, {"Value", 2147483648LL}}}), "InvalidField"},
        {json::array({{{"StatisticName", "HighScore"}, {"Value", -2147483649LL}}}), "InvalidField"},
        {json::array({{{"StatisticName", "HighScore"}}}), "InvalidField"},
        {json::array({"HighScore"}), "InvalidField"},
        {json::array(
             {{{"StatisticName", "HighScore"}, {"Value", 50}}, {{"StatisticName", "Nope"}, {"Value", 1}}}),
         "UnknownStatistic"},
        {json{{"StatisticName", "HighScore"}}, "InvalidField"},
    };
    for (const auto& [statistics, code] : cases) {
        Reply reply = update(statistics);
        EXPECT_EQ(reply.status, 400) << statistics.dump();
        EXPECT_EQ(reply.code(), code) << statistics.dump();
    }
    EXPECT_TRUE(board(t).empty()) << "a refused request changes nothing, not even its valid part";
    // The two ends of the range are accepted. The smallest goes first, so that the largest is a
    // new best and must show on the board.
    EXPECT_EQ(update(json::array({{{"StatisticName", "HighScore"}, {"Value", -2147483648LL}}})).status, 200);
    EXPECT_EQ(update(json::array({{{"StatisticName", "HighScore"}, {"Value", 2147483647}}})).status, 200);
    EXPECT_EQ(board(t)[0]["StatValue"], 2147483647);

    struct Page {
        json body;
        const char* field;
    };
    // Result counts of 0 and 101 are just outside what is accepted, and a position sent as text is
    // refused even when it reads as a number. The message must name the field at fault.
    for (const auto& [body, field] :
         {Page{{{"StatisticName", "HighScore"}, {"MaxResultsCount", 0}}, "MaxResultsCount"},
          Page{{{"StatisticName", "HighScore"}, {"MaxResultsCount", 101}}, "MaxResultsCount"},
          Page{{{"StatisticName", "HighScore"}, {"StartPosition", -1}}, "StartPosition"},
          Page{{{"StatisticName", "HighScore"}, {"StartPosition", "0"}}, "StartPosition"},
          Page{{{"StatisticName", 5}}, "StatisticName"}}) {
        Reply reply = post("/v1/leaderboard", body, t);
        EXPECT_EQ(reply.code(), "InvalidField") << body.dump();
        EXPECT_NE(reply.body.value("message", "").find(field), std::string::npos) << reply.body.dump();
    }
    // A well-formed name that is not known gets its own code, unlike the number 5 above, which is
    // no name at all.
    EXPECT_EQ(post("/v1/leaderboard", {{"StatisticName", "Coins"}}, t).code(), "UnknownStatistic");
}

INSTANTIATE_TEST_SUITE_P(Stores, Leaderboard, bothStores, storeName);

} // namespace
} // namespace zv::test
