// The leaderboard side of the backend manager: the top-ten rows, the probe before the window
// opens, and the level's SUBMIT, RANKS and REFRESH buttons.
#include "tests/online/online_fixture.h"

#include "level/game_manager.h"
#include "scenes/level_parts.h"

using namespace zv;
using namespace zv::testing;

namespace {

// Drives the backend manager against a running service, or with a hand-made answer, and checks the
// rows under `topPosParent`, the debug log and which windows show. Answers arrive asynchronously,
// so a request is followed by `settle` before its effect is checked, with extra rounds where one
// answer sends the next request. `OtherPlayer` fills the board from outside the game and waits for
// its own answers, so it needs no `settle`.
void boardScene(World& w) {
    // Login on start is off, so a test decides for itself when, or whether, the player logs in.
    w.registerScene("Board", 5, [](World& world) { onlineScene(world, false); });
}

/// The texts of a row's three labels.
std::vector<std::string> rowTexts(GameObject& row) {
    // Callers compare by position (rank, name, score), so the order in which the labels are found
    // is part of what they check.
    std::vector<std::string> texts;
    for (Text* t : row.getAllInChildren<Text>()) texts.push_back(t->text);
    return texts;
}

/// Twelve players with scores 1200, 1100, ... 100; the fourth has no display name.
void twelvePlayers(const std::string& address) {
    // Two more than the board shows: 200 and 100 must fall off, leaving 300 as the last row.
    for (int i = 0; i < 12; ++i) {
        OtherPlayer p(address, "player-" + std::to_string(i));
        if (i != 3) p.name("Pilot " + std::to_string(i));
        p.score(1200 - 100 * i);
    }
}

} // namespace

TEST(Leaderboard, TwelveEntriesMakeTenRowsAndTenLogLines) {
    TestService service;
    twelvePlayers(service.address);
    OnlineRun run(service.address, nullptr, boardScene, "Board");
    run.manager().Login();
    // The default three rounds let the login's follow-up requests finish before the board is asked
    // for.
    run.settle();
    run.manager().GetLeaderboard();
    run.settle(1);

    GameObject& rows = *run.manager().topPosParent;
    ASSERT_EQ(rows.transform().childCount(), 10u);
    // The log lines name players by `PlayerId`, which the rows do not show, so a separate client
    // fetches the ids to compare with.
    std::vector<LeaderboardEntry> top = OtherPlayer(service.address, "onlooker").top();
    ASSERT_EQ(top.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        GameObject& row = rows.transform().child(i);
        // `rankTemplates` holds pointers to members, so `.*` picks the manager's template object
        // for index `i`; a row keeps its template's name.
        EXPECT_EQ(row.name(), (run.manager().*BackendManager::rankTemplates[i])->name())
            << "row " << i << " uses the template of its rank";
        const std::string name = i == 3 ? "" : "Pilot " + std::to_string(i);
        EXPECT_EQ(rowTexts(row), (std::vector<std::string>{std::to_string(i + 1), name,
                                                           std::to_string(1200 - 100 * int(i))}))
            << "row " << i;
    }
    std::vector<std::string> positions;
    for (const std::string& l : run.debugLines())
        if (l.starts_with("Position: ")) positions.push_back(l);
    ASSERT_EQ(positions.size(), 10u);
    // The log counts positions from 0 while the row labels count from 1: the 1200 entry is
    // "Position: 0" here and "1" on its row.
    EXPECT_EQ(positions[0], "Position: 0 | Name: " + top[0].PlayerId + " | Score: 1200");
    EXPECT_EQ(positions[9], "Position: 9 | Name: " + top[9].PlayerId + " | Score: 300");

    // A second fetch replaces the rows: the old ones are gone once its frame ends.
    run.manager().GetLeaderboard();
    run.settle(2);
    EXPECT_EQ(rows.transform().childCount(), 10u);
    // This count runs over both fetches: one first-rank row from each makes 2, although just one
    // of them is still a child.
    EXPECT_EQ(run.h.clonesOf("RankRow01"), 2);
}

TEST(Leaderboard, RowsTakeTheRankFromThePositionAndTheTemplateFromTheIndex) {
    OnlineRun run("", nullptr, boardScene, "Board");
    run.h.step();
    LeaderboardResult board;
    // Positions 4 and 7 sit at indexes 0 and 1, so the labels read 5 and 8 while the first row
    // still uses the first template. The missing name must become an empty label.
    board.Leaderboard = {{4, "AAAA", std::string("Late"), 90}, {7, "BBBB", std::nullopt, 80}};
    run.manager().OnLeaderboardGet(board);
    GameObject& rows = *run.manager().topPosParent;
    ASSERT_EQ(rows.transform().childCount(), 2u);
    EXPECT_EQ(rows.transform().child(0).name(), "RankRow01");
    EXPECT_EQ(rowTexts(rows.transform().child(0)), (std::vector<std::string>{"5", "Late", "90"}));
    EXPECT_EQ(rowTexts(rows.transform().child(1)), (std::vector<std::string>{"8", "", "80"}));
    // An empty board only clears the rows.
    run.manager().OnLeaderboardGet(LeaderboardResult{});
    // Removed rows stay children until the frame ends, so the count is read after a step.
    run.h.step();
    EXPECT_EQ(rows.transform().childCount(), 0u);
}

TEST(Leaderboard, AnEmptyBoardSaysHowARunGetsOnItAndTheNoteGoesWithTheFirstRow) {
    TestService service; // nobody has a verified run yet
    OnlineRun run(service.address, nullptr, boardScene, "Board");
    run.manager().Login();
    run.settle();
    run.manager().LeaderboardButton();
    run.settle(2);
    ASSERT_TRUE(run.shown("LeaderboardWindow"));
    EXPECT_EQ(run.manager().topPosParent->transform().childCount(), 0u);
    ASSERT_TRUE(run.shown("EmptyBoardNote")) << "not an empty window with no word of why";
    EXPECT_EQ(run.h.find("EmptyBoardNote")->get<Text>()->text,
              "Finish a run and press SUBMIT: the service checks it and ranks it");

    LeaderboardResult board;
    board.Leaderboard = {{0, "AAAA", std::string("Ace"), 900}};
    run.manager().OnLeaderboardGet(board);
    EXPECT_FALSE(run.shown("EmptyBoardNote"));
    run.manager().OnLeaderboardGet(LeaderboardResult{});
    EXPECT_TRUE(run.shown("EmptyBoardNote")) << "and comes back if the board is empty again";
}

TEST(Probe, AFailingProbeShowsTheNoticeForThreeSecondsAndNeverTheWindow) {
    TestService stopped, running;
    // A service that started and then stopped leaves a well-formed address where connections are
    // refused.
    std::string refused = stopped.address;
    stopped.stop();
    struct Case {
        std::string address;
        bool reachable;
    };
    // Three ways to fail: no address at all, a refused connection, and a device that reports no
    // network although the service is running.
    for (auto [address, reachable] : {Case{"", true}, {refused, true}, {running.address, false}}) {
        OnlineRun run(address, nullptr, boardScene, "Board");
        run.h.device().reachable = reachable;
        run.manager().LeaderboardButton();
        run.settle(1);
        ASSERT_TRUE(run.shown("NetworkErrorPanel")) << address;
        bool windowSeen = false;
        // Starts at 1 because the frame run by `settle(1)` already showed the notice. The 400
        // frames that follow outlast its 180, so a notice that stayed too long would be counted.
        int noticeFrames = 1;
        for (int frame = 0; frame < 400; ++frame) {
            run.h.step();
            windowSeen |= run.shown("LeaderboardWindow");
            noticeFrames += run.shown("NetworkErrorPanel");
        }
        EXPECT_FALSE(windowSeen) << address;
        EXPECT_EQ(noticeFrames, 180) << "3 s of 1/60 s frames, " << address;
    }
}

TEST(Probe, OpeningTheWindowFetchesTheBoardAndMarksThePlayersOwnRow) {
    TestService service;
    OtherPlayer(service.address, "leader").name("Ace").score(900);
    OnlineRun run(service.address, nullptr, boardScene, "Board");
    run.manager().Login();
    run.settle();
    run.manager().SendLeaderboard(400);
    run.settle(1);
    run.manager().LeaderboardButton();
    // One round brings the probe's answer, which opens the window and requests the board; the
    // second brings the board.
    run.settle(2);
    EXPECT_TRUE(run.shown("LeaderboardWindow"));
    EXPECT_FALSE(run.shown("NetworkErrorPanel"));
    GameObject& rows = *run.manager().topPosParent;
    ASSERT_EQ(rows.transform().childCount(), 2u) << "the window shows the board without a REFRESH";
    const Color others = rows.transform().child(0).get<Panel>()->color;
    // 400 ranks below the leader's 900, so the player's own row is child 1.
    const Color mine = rows.transform().child(1).get<Panel>()->color;
    EXPECT_EQ(rowTexts(rows.transform().child(1))[2], "400");
    EXPECT_GT(mine.a, others.a + 0.1f) << "the player's own row stands out";
    EXPECT_GT(mine.r, mine.b) << "in gold";
}

TEST(LevelButtons, SubmitSendsTheRunsScoreAndRanksShowsItInTheTopTen) {
    TestService service;
    twelvePlayers(service.address);
    OnlineRun run(
        service.address, nullptr, [](World& w) { w.registerScene("Level", 2, scenes::levelWithoutEnemies); },
        "Level");
    run.h.step();
    GameManager& gm = *GameManager::Instance;
    gm.gameOverPanel->setActive(true); // the end of a run, without playing it
    // 950 falls between the fixture's 1000 and 900, which puts the run at index 3, rank 4.
    gm.score = 950;

    ASSERT_TRUE(run.h.press("LeaderButton"));
    run.settle(1);
    ASSERT_TRUE(run.shown("LeaderboardWindow"));
    ASSERT_TRUE(run.h.press("AccountButton"));
    ASSERT_TRUE(run.h.press("Login"));
    run.settle();
    ASSERT_TRUE(run.h.press("AccountCrossButton"));
    ASSERT_TRUE(run.h.press("UpdateScoreBackend"));
    run.settle(1);
    EXPECT_TRUE(run.logged("Leaderboard Updated Successfully"));
    // The board fetched when the window opened predates the submitted score, so it has to be
    // fetched again.
    ASSERT_TRUE(run.h.press("GetLeader"));
    run.settle(1);

    std::vector<std::string> third = rowTexts(run.manager().topPosParent->transform().child(3));
    // The name is empty because this player logged in without setting one.
    EXPECT_EQ(third, (std::vector<std::string>{"4", "", "950"})) << "after 1200, 1100 and 1000";
    ASSERT_TRUE(run.h.press("LeaderboardBackArrowButton"));
    EXPECT_FALSE(run.shown("LeaderboardWindow"));
}
