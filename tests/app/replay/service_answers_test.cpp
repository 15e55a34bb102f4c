// What the game received from outside is part of a recording's input: a run that logged in,
// read the board and registered an account replays event for event with no service at all, the
// same with any backend address, and its file holds neither the password typed nor a ticket.
#include "tests/app/replay/replay_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace zv;
using namespace zv::test;

namespace {

constexpr const char* password = "runway42-secret";

/// The menu logs in with the device as it starts; the script then opens the board (a health
/// probe and the board's read), opens the account window and registers an e-mail account.
const std::string boardPress = R"({"at":2,"do":"press","object":"LeaderboardButton"}
)";
const std::string accountScript = boardPress + R"({"at":3,"do":"press","object":"AccountButton"}
{"at":3.5,"do":"text","object":"EmailInput","value":"pilot@zelvora.example"}
{"at":3.5,"do":"text","object":"PasswordInput","value":"runway42-secret"}
{"at":4,"do":"press","object":"RegisterButton"}
)";

std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// The first line in which two traces differ, as "line N: A | B"; empty when they agree.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool moreA = bool(std::getline(x, la)), moreB = bool(std::getline(y, lb));
        if (!moreA && !moreB) return {};
        if (!moreA || !moreB || la != lb) return "line " + std::to_string(line) + ": " + la + " | " + lb;
    }
}

class ServiceAnswers : public ReplayTest {
protected:
    /// The account run from the main menu, recorded with a trace; `offline`: no network at all,
    /// and only the press that finds no board.
    app::HeadlessResult recordAccountRun(const std::string& name, bool offline = false) {
        std::ofstream(path("account.jsonl")) << (offline ? boardPress : accountScript);
        app::HeadlessOptions o;
        o.scene = "Main Menu";
        o.seconds = 6;
        o.scriptPath = path("account.jsonl");
        o.dataDir = path("data-" + name); // the game's own service keeps its accounts in here
        o.offline = offline;
        o.recordPath = path(name + ".zvr");
        o.tracePath = path(name + ".jsonl");
        return run(o);
    }
    /// `--replay` (or `--verify-replay`) of `name`.zvr with a trace, and `backend` as the address.
    app::HeadlessResult replay(const std::string& name, bool verify, const std::string& backend = "") {
        app::HeadlessOptions o;
        o.replayPath = path(name + ".zvr");
        o.verifyReplay = verify;
        o.backendUrl = backend;
        o.tracePath = path(name + "-replayed.jsonl");
        return run(o);
    }
    std::vector<ServiceAnswer> answersIn(const std::string& name) {
        replay::RecordingReader r;
        std::string error;
        EXPECT_TRUE(r.load(path(name + ".zvr"), error)) << error;
        std::vector<ServiceAnswer> answers;
        for (replay::RecordingReader::Next n; (n = r.next()) != replay::RecordingReader::Next::End;)
            if (n == replay::RecordingReader::Next::Answer) answers.push_back(r.answer());
        return answers;
    }
};

} // namespace

TEST_F(ServiceAnswers, ARunThatTalkedToTheServiceReplaysEventForEventWithoutOne) {
    app::HeadlessResult recorded = recordAccountRun("online");
    ASSERT_EQ(recorded.status, 0) << recorded.error;
    const std::string trace = textOf(path("online.jsonl"));
    ASSERT_NE(trace.find("Login Successfull"), std::string::npos) << "the menu's device login went through";

    std::vector<std::string> operations;
    for (const ServiceAnswer& a : answersIn("online"))
        operations.push_back(a.kind == ServiceAnswer::Kind::HttpGet ? "GET" : a.operation);
    for (const char* wanted : {"LoginWithCustomId", "GetUserInventory", "GET", "RegisterUser"})
        EXPECT_NE(std::find(operations.begin(), operations.end(), wanted), operations.end())
            << wanted << " is not among the recorded answers";

    // Any address or none: a replay asks nobody (nothing listens on port 9).
    for (const char* backend : {"", "http://127.0.0.1:9"}) {
        app::HeadlessResult verified = replay("online", true, backend);
        EXPECT_EQ(verified.status, 0) << backend << ": " << verified.error;
        EXPECT_EQ(withoutWallTime(verified.summary), withoutWallTime(recorded.summary)) << backend;
        EXPECT_EQ(firstDifference(trace, textOf(path("online-replayed.jsonl"))), "")
            << backend << ": the replay's trace differs from the recorded run's";
    }
}

TEST_F(ServiceAnswers, ARecordingHoldsNeitherThePasswordTypedNorATicket) {
    ASSERT_EQ(recordAccountRun("online").status, 0);
    const std::string bytes = textOf(path("online.zvr"));
    EXPECT_EQ(bytes.find(password), std::string::npos) << "the password is in the recording";
    EXPECT_NE(bytes.find(std::string(std::strlen(password), '*')), std::string::npos)
        << "the password field's text is as many stars as it had characters";
    // Both logins (the device's and the registration) answered with a ticket; neither is kept.
    size_t tickets = 0;
    for (const ServiceAnswer& a : answersIn("online")) {
        if (a.body.find("SessionTicket") == std::string::npos) continue;
        ++tickets;
        EXPECT_NE(a.body.find(R"j("SessionTicket":"(left out of recordings)")j"), std::string::npos)
            << a.operation << " keeps its ticket: " << a.body;
    }
    EXPECT_EQ(tickets, 2u);
    // The stars stand in for the password well enough: the game only counts its characters.
    EXPECT_EQ(replay("online", true).status, 0);
}

TEST_F(ServiceAnswers, AnOfflineRunReplaysItsFailuresToo) {
    ASSERT_EQ(recordAccountRun("offline", true).status, 0);
    std::vector<ServiceAnswer> answers = answersIn("offline");
    ASSERT_FALSE(answers.empty());
    for (const ServiceAnswer& a : answers) EXPECT_EQ(a.status, 0) << a.operation << " had an answer offline";
    app::HeadlessResult verified = replay("offline", true);
    EXPECT_EQ(verified.status, 0) << verified.error;
    EXPECT_EQ(firstDifference(textOf(path("offline.jsonl")), textOf(path("offline-replayed.jsonl"))), "");
}

TEST_F(ServiceAnswers, AnAnswerTheRunNeverAskedForIsADrift) {
    ASSERT_EQ(recordAccountRun("online").status, 0);
    struct Case {
        const char* what;
        std::function<void(ServiceAnswer&)> edit;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"another operation",
         [](ServiceAnswer& a) {
             if (a.request == 0 && a.kind == ServiceAnswer::Kind::Backend) a.operation = "GetLeaderboard";
         },
         "backend request #0 is LoginWithCustomId, and the recording answers GetLeaderboard"},
        {"a request never made",
         [](ServiceAnswer& a) {
             if (a.kind == ServiceAnswer::Kind::HttpGet) a.request = 40;
         },
         "the recording answers HTTP GET #40, which the game has not made"},
    };
    for (const Case& c : cases) {
        writeBytes(path("edited.zvr"), rewrite(
                                           readBytes(path("online.zvr")), [](int64_t, auto&) {}, c.edit));
        app::HeadlessResult r = replay("edited", true);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.what << ": " << r.error;
    }
}
