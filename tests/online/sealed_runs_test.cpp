// Runs under keys the service issued, as a player meets them: a run played offline under a key of
// the device's stock is verified at the next login; the day's run from two devices flies one sky
// and shows on the day's board; WATCH on a board's row plays that run, in the replay view, to its
// recorded score; a SUBMIT with no ticket logs in first, and one that found no service leaves the
// run to the next login.
#include "tests/online/online_fixture.h"

#include "app/replay/playback.h"
#include "app/replay/run_hosts.h"
#include "app/window/replay_controls.h"
#include "level/game_manager.h"
#include "recording/recording_reader.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

using namespace zv;
using namespace zv::testing;

namespace {

struct Folder {
    std::filesystem::path path{makeTempDir("zelvora-sealed-runs")};
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

/// Runs `zelvora --headless ARGS...` in `folder`; answers its exit status and its summary line.
std::pair<int, Json> zelvora(const std::filesystem::path& folder, std::vector<std::string> args) {
    std::string binary = std::string(ZV_BIN_DIR) + "/zelvora";
    args.insert(args.begin(), {binary, "--headless"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = (folder / "stdout.txt").string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, binary.c_str(), &files, nullptr, argv.data(), environ) != 0) return {-1, {}};
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Json::parse(line, nullptr, false)};
}

replay::RecordingHeader headerOf(const std::filesystem::path& path) {
    replay::RecordingReader reader;
    std::string error;
    EXPECT_TRUE(reader.load(path.string(), error)) << error;
    return reader.header();
}

/// The trace's log lines.
std::vector<std::string> logged(const std::filesystem::path& trace) {
    std::vector<std::string> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        Json j = Json::parse(line);
        if (j.value("ev", "") == "log") lines.push_back(j["text"]);
    }
    return lines;
}

/// The first formation the level cloned: its template and where.
std::string firstFormation(const std::filesystem::path& trace) {
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        Json j = Json::parse(line);
        if (j.value("ev", "") == "clone" && j.value("template", "").starts_with("BeginnerFormation"))
            return j["template"].get<std::string>() + " at " + std::to_string(j["x"].get<double>());
    }
    return "";
}

/// A script of timed presses, written to `file`.
std::string script(const std::filesystem::path& file, const std::vector<std::pair<double, std::string>>& presses) {
    std::ofstream out(file);
    for (const auto& [at, object] : presses)
        out << R"({"at":)" << at << R"(,"do":"press","object":")" << object << "\"}\n";
    return file.string();
}

/// The logged-in player's view of a board, from a client of its own.
std::vector<LeaderboardEntry> boardOf(const std::string& address, const std::string& customId, const char* name) {
    BackendClient client(address, [](std::function<void()> task) { task(); });
    client.setTitleId("ZELVO");
    client.loginWithCustomId(CustomIdLoginRequest{customId, true, std::nullopt}, [](const LoginResult&) {},
                             [](const BackendError& e) { ADD_FAILURE() << e.report(); });
    client.waitUntilIdle();
    std::vector<LeaderboardEntry> rows;
    client.getLeaderboard(
        LeaderboardRequest{name, 0, 10}, [&](const LeaderboardResult& r) { rows = r.Leaderboard; },
        [](const BackendError& e) { ADD_FAILURE() << e.report(); });
    client.waitUntilIdle();
    return rows;
}

std::string deviceOf(const std::filesystem::path& data) {
    std::ifstream in(data / "device-id");
    std::string id;
    in >> id;
    return id;
}

/// A menu session long enough in game time (an hour: a few seconds of the machine's) for the
/// service to re-play what its login sends, then back to the menu's board.
std::vector<std::string> loginAndWait(const std::filesystem::path& folder, const std::filesystem::path& data,
                                      const std::string& name, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--scene", "Main Menu", "--seconds", "3600", "--data-dir", data.string(),
                                     "--trace", (folder / (name + ".jsonl")).string()};
    args.insert(args.end(), more.begin(), more.end());
    EXPECT_EQ(zelvora(folder, args).first, 0) << name;
    return logged(folder / (name + ".jsonl"));
}

} // namespace

TEST(SealedRuns, ARunPlayedOfflineUnderAStockedKeyIsVerifiedAtTheNextLogin) {
    Folder folder;
    const std::filesystem::path data = folder.path / "data";
    // Online once: the login fills the device's stock of keys (the data folder's own service).
    ASSERT_EQ(zelvora(folder.path, {"--scene", "Main Menu", "--seconds", "3", "--data-dir", data.string()}).first, 0);
    // Offline: the run takes a key of the stock, and the game keeps the run.
    const auto [status, offline] =
        zelvora(folder.path, {"--scene", "Main Menu", "--offline", "--autoplay", "--seconds", "40", "--data-dir",
                              data.string(), "--script", script(folder.path / "play.jsonl", {{1, "PlayGame"}}),
                              "--record-run", (folder.path / "offline.zvr").string()});
    ASSERT_EQ(status, 0);
    const int score = offline.value("score", -1);
    ASSERT_GT(score, 0) << "the bot scores";
    EXPECT_EQ(headerOf(folder.path / "offline.zvr").runKey.size(), 32u) << "played under a stocked key";
    // Online again: the login sends the kept run, and the service verifies it.
    std::vector<std::string> lines = loginAndWait(folder.path, data, "back");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Run verified: rank 1"), lines.end())
        << "the offline run went to the service at the login and entered the board";
    // Sent once: the next login has nothing more to send.
    lines = loginAndWait(folder.path, data, "again", {"--seconds", "60"});
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Run "); }), 0);
}

TEST(SealedRuns, TheDayRunFromTwoDevicesFliesOneSkyAndShowsOnTheDayBoard) {
    Folder folder;
    TestService service(makeTempDir("zelvora-service"), false);
    const std::string daily =
        script(folder.path / "daily.jsonl", {{1.5, "Daily"}, {2.5, "PlayToday"}});
    // The bot flies one sky alike every time, and one run sent twice is refused as a copy: the
    // second player flies by hand.
    const std::string byHand = script(folder.path / "by-hand.jsonl", {{1.5, "Daily"}, {2.5, "PlayToday"}});
    std::ofstream(byHand, std::ios::app) << R"({"at":5,"do":"drag","dx":-200,"dy":300})" "\n"
                                         << R"({"at":9,"do":"drag","dx":350,"dy":-100})" "\n";
    std::map<std::string, int> scores;
    for (const char* device : {"first", "second"}) {
        const std::filesystem::path data = folder.path / device;
        const bool bot = std::string(device) == "first";
        std::vector<std::string> args = {"--scene", "Main Menu", "--seconds", "40", "--data-dir", data.string(),
                                         "--backend", service.address, "--script", bot ? daily : byHand, "--trace",
                                         (folder.path / (std::string(device) + ".jsonl")).string(), "--record-run",
                                         (folder.path / (std::string(device) + ".zvr")).string()};
        if (bot) args.push_back("--autoplay");
        const auto [status, run] = zelvora(folder.path, args);
        ASSERT_EQ(status, 0) << device;
        scores[deviceOf(data)] = run.value("score", -1);
    }
    const replay::RecordingHeader first = headerOf(folder.path / "first.zvr"), second = headerOf(folder.path / "second.zvr");
    EXPECT_EQ(first.seed, second.seed) << "one sky for everyone that day";
    EXPECT_NE(first.runKey, second.runKey) << "each player's own key";
    const std::string formation = firstFormation(folder.path / "first.jsonl");
    EXPECT_FALSE(formation.empty());
    EXPECT_EQ(formation, firstFormation(folder.path / "second.jsonl")) << "the same first formation";
    // Each device's next login sends its day's run; both enter the day's board.
    for (const char* device : {"first", "second"})
        loginAndWait(folder.path, folder.path / device, std::string(device) + "-back", {"--backend", service.address});
    std::vector<LeaderboardEntry> today = boardOf(service.address, "onlooker", "Daily");
    ASSERT_EQ(today.size(), 2u);
    for (const LeaderboardEntry& row : today) EXPECT_GT(row.StatValue, 0);
}

TEST(SealedRuns, WatchPlaysATopTenRunInTheReplayViewToItsRecordedScore) {
    Folder folder;
    TestService service(makeTempDir("zelvora-service"), false); // only verified runs on the board
    // A run on the board through the service's own re-play: recorded, sent at the next login.
    const std::filesystem::path data = folder.path / "pilot";
    ASSERT_EQ(zelvora(folder.path, {"--scene", "Main Menu", "--autoplay", "--seconds", "40", "--data-dir", data.string(),
                                    "--backend", service.address, "--script",
                                    script(folder.path / "play.jsonl", {{2, "PlayGame"}})})
                  .first,
              0);
    loginAndWait(folder.path, data, "send", {"--backend", service.address});
    std::vector<LeaderboardEntry> top = boardOf(service.address, deviceOf(data), "HighScore");
    ASSERT_FALSE(top.empty());

    // Another player's menu: LEADERBOARD, then the first row's WATCH asks the front end to play it.
    HarnessOptions options;
    options.makeDevice = [](const std::string& dir) {
        auto device = std::make_shared<replay::GameDevice>(dir);
        device->host = std::make_unique<replay::PlayedRuns>(dir, false);
        return device;
    };
    OnlineRun run(service.address, nullptr, scenes::registerAll, "Main Menu", options);
    auto& runs = static_cast<replay::PlayedRuns&>(*static_cast<replay::GameDevice&>(run.h.device()).host);
    run.settle();
    ASSERT_TRUE(run.h.press("LeaderboardButton"));
    run.settle(6);
    ASSERT_TRUE(run.h.press("WatchButton")) << "the board's first row has a WATCH button";
    run.settle();
    ASSERT_TRUE(runs.watchAsked) << "WATCH asked the front end to play the row's run";
    EXPECT_EQ(runs.watchAsked->board, "HighScore");

    // The replay view, as the window's and the page's: the recording plays to its end.
    replay::RecordingReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(runs.watchAsked->recording, "watched", error)) << error;
    replay::Playback playback(std::move(reader));
    HarnessOptions replaying;
    replaying.seed = playback.header().seed;
    replaying.makeDevice = [](const std::string& dir) {
        auto device = std::make_shared<replay::GameDevice>(dir);
        device->host = std::make_unique<replay::ReplayedRuns>();
        return device;
    };
    Harness h{[](World&) {}, replaying};
    h.device().holdRequests();
    playback.restoreStore(h.world().prefs());
    playback.prepare(h.world());
    scenes::registerAll(h.world());
    h.world().loadSceneNow(playback.header().scene);
    app::ReplayControls controls(playback);
    double runSeconds = 0;
    EXPECT_TRUE(controls.tap({300, 20})) << "FAST";
    while (!controls.over()) controls.advance(h.world(), 1, runSeconds);
    EXPECT_FALSE(playback.drift()) << playback.drift()->message;
    ASSERT_TRUE(GameManager::Instance.get());
    EXPECT_EQ(GameManager::Instance->score, top.front().StatValue) << "the run ends on its verified score";
    EXPECT_TRUE(controls.tap({60, 20})) << "END";
    EXPECT_TRUE(controls.ended());
}

TEST(SealedRuns, ASubmitThatFindsNoTicketLogsInFirstAndOneThatFindsNoServiceIsSentAtTheNextLogin) {
    Folder folder;
    const std::filesystem::path data = folder.path / "data";
    // Online once: the login fills the device's stock of keys.
    ASSERT_EQ(zelvora(folder.path, {"--scene", "Main Menu", "--seconds", "3", "--data-dir", data.string()}).first, 0);

    // Offline: the plane, left alone, is shot down long before SUBMIT is pressed, which finds no
    // service. The run stays the device's to send.
    const std::filesystem::path offline = folder.path / "offline.jsonl";
    ASSERT_EQ(zelvora(folder.path, {"--scene", "Main Menu", "--offline", "--seconds", "300", "--data-dir", data.string(),
                                    "--script",
                                    script(folder.path / "offline-play.jsonl", {{1, "PlayGame"}, {299, "UpdateScoreBackend"}}),
                                    "--trace", offline.string()})
                  .first,
              0);
    std::vector<std::string> lines = loginAndWait(folder.path, data, "back");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Run verified: rank 1"), lines.end())
        << "the run whose SUBMIT found no service went at the next login";

    // A level opened on its own has logged nothing in: its SUBMIT logs the device in first.
    const std::filesystem::path alone = folder.path / "alone.jsonl";
    ASSERT_EQ(zelvora(folder.path, {"--scene", "Level", "--seconds", "300", "--data-dir", data.string(), "--script",
                                    script(folder.path / "alone-play.jsonl", {{299, "UpdateScoreBackend"}}),
                                    "--trace", alone.string()})
                  .first,
              0);
    lines = logged(alone);
    const auto login = std::find(lines.begin(), lines.end(), "Login Successfull");
    EXPECT_NE(login, lines.end()) << "SUBMIT logged the device in";
    EXPECT_NE(std::find(login, lines.end(), "Leaderboard Updated Successfully"), lines.end())
        << "and then sent the score, with the login's ticket";
}
