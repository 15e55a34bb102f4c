// The real `zelvora --headless` with the game's own backend service in its data folder: the menu's
// device login, a run to its end, SUBMIT and RANKS, and the top ten in the trace.
#include "tests/online/online_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

using namespace zv;
using namespace zv::testing;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Runs `zelvora --headless ARGS...`, its output in `folder`.
Outcome zelvora(const std::filesystem::path& folder, std::vector<std::string> args) {
    std::string binary = std::string(ZV_BIN_DIR) + "/zelvora";
    args.insert(args.begin(), {binary, "--headless"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = (folder / "stdout.txt").string(), err = (folder / "stderr.txt").string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome o;
    int spawned = posix_spawn(&pid, binary.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return o;
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = readAll(out);
    o.err = readAll(err);
    return o;
}

/// The trace's lines of kind `ev`, parsed.
std::vector<Json> traced(const std::filesystem::path& trace, const std::string& ev) {
    std::vector<Json> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        Json j = Json::parse(line);
        if (j.value("ev", "") == ev) lines.push_back(std::move(j));
    }
    return lines;
}

struct Folder {
    std::filesystem::path path{makeTempDir("zelvora-online-run")};
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

TEST(HeadlessRun, FromTheMenuThroughALoginARunSubmitAndRanksTheTraceShowsTheTopTen) {
    Folder folder;
    const std::filesystem::path data = folder.path / "data", trial = folder.path / "trial";
    // Eleven players already on the board of the data folder's own service.
    {
        TestService service(data.string());
        service.keepFolder();
        for (int i = 0; i < 11; ++i)
            OtherPlayer(service.address, "rival-" + std::to_string(i)).score(i == 0 ? 100000 : 60 - 5 * i);
    }
    auto run = [&](const std::filesystem::path& dataDir, const std::string& script, const char* trace) {
        std::ofstream(folder.path / "script.jsonl") << script;
        // Recorded: SUBMIT sends the run with its score, and the game's own service re-plays it.
        return zelvora(folder.path, {"--scene", "Main Menu", "--seconds", "5000", "--data-dir",
                                     dataDir.string(), "--script", (folder.path / "script.jsonl").string(),
                                     "--trace", (folder.path / trace).string(), "--record",
                                     (folder.path / (std::string(trace) + ".zvr")).string()});
    };
    const std::string fromTheMenu = R"({"at":0.5,"do":"text","object":"NameInput","value":"Ace"}
{"at":0.7,"do":"press","object":"SubmitNameButton"}
{"at":1,"do":"press","object":"PlayGame"}
)";

    // When does a run of this seed end? A trial in a folder of its own, with the same steps, tells.
    Outcome plain = run(trial, fromTheMenu, "trial.jsonl");
    ASSERT_EQ(plain.status, 0) << plain.err;
    double end = -1;
    for (const Json& s : traced(folder.path / "trial.jsonl", "sound"))
        if (s["source"] == "player_destroy") end = s["time"].get<double>();
    ASSERT_GT(end, 0) << "the run never ended";

    auto script = [&](bool rateBoxFirst) {
        std::ostringstream s;
        s << fromTheMenu;
        auto at = [&](double dt, const std::string& action) {
            s << R"({"at":)" << end + 1 + dt << "," << action << "}\n";
        };
        if (rateBoxFirst) at(-0.5, R"("do":"press","object":"Later")");
        at(0, R"("do":"press","object":"UpdateScoreBackend")");
        // The board is read once the service had time to re-play the run: the game-over panel
        // waits here for an hour of game time, a few seconds of the machine's, enough for a
        // re-play on a busy machine with two cores.
        at(0.5, R"("do":"press","object":"LeaderButton")");
        at(3600, R"("do":"press","object":"GetLeader")");
        at(3601, R"("do":"quit")");
        return run(data, s.str(), "run.jsonl");
    };
    Outcome played = script(false);
    if (played.status == 2 && played.err.find("UpdateScoreBackend") != std::string::npos)
        played = script(true);
    ASSERT_EQ(played.status, 0) << played.err;
    const int score = Json::parse(played.out)["score"].get<int>();
    ASSERT_GT(score, 60) << "the run's score makes the top ten";

    std::vector<std::string> logged;
    for (const Json& l : traced(folder.path / "run.jsonl", "log")) logged.push_back(l["text"]);
    for (const char* line :
         {"Login Successfull", "Updated Display Name", "Leaderboard Updated Successfully", "Run verified: rank 2"})
        EXPECT_NE(std::find(logged.begin(), logged.end(), line), logged.end()) << line;
    std::vector<std::string> top;
    for (const std::string& l : logged)
        if (l.starts_with("Position: ")) top.push_back(l);
    ASSERT_EQ(top.size(), 20u) << "RANKS fetches the board as it opens, then REFRESH again";
    top.erase(top.begin(), top.begin() + 10);
    for (size_t i = 0; i < top.size(); ++i)
        EXPECT_TRUE(top[i].starts_with("Position: " + std::to_string(i) + " | ")) << top[i];
    EXPECT_TRUE(top[0].ends_with("| Score: 100000")) << top[0];
    EXPECT_TRUE(top[1].ends_with("| Score: " + std::to_string(score))) << "the run's score comes second";
}

TEST(HeadlessRun, BackendOrOfflineAndTheGameStartsNoServiceOfItsOwn) {
    Folder folder;
    TestService service;
    const std::filesystem::path own = folder.path / "own", given = folder.path / "given";
    ASSERT_EQ(zelvora(folder.path, {"--scene", "Level", "--seconds", "1", "--data-dir", own.string()}).status,
              0);
    EXPECT_TRUE(std::filesystem::exists(own / "backend.db")) << "no address: the game's own service";
    ASSERT_EQ(zelvora(folder.path, {"--scene", "Level", "--seconds", "1", "--data-dir", given.string(),
                                    "--backend", service.address})
                  .status,
              0);
    EXPECT_FALSE(std::filesystem::exists(given / "backend.db"));
    const std::filesystem::path offline = folder.path / "offline";
    ASSERT_EQ(zelvora(folder.path,
                      {"--scene", "Level", "--seconds", "1", "--data-dir", offline.string(), "--offline"})
                  .status,
              0);
    EXPECT_FALSE(std::filesystem::exists(offline / "backend.db")) << "--offline: every request fails";
    Outcome bad = zelvora(folder.path, {"--backend", "ftp://elsewhere"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--backend"), std::string::npos) << bad.err;
}

// The device's identifier is the device login's bearer credential, and the game's own service's
// database holds its tokens: only the player may read them, in a folder the game made or one the
// player gave it (whose own permissions stay the player's).
TEST(HeadlessRun, TheDeviceCredentialAndTheGameFilesAreThePlayersAlone) {
    struct Case {
        const char* what;
        const char* folder;    ///< under the test folder
        bool given;            ///< there before the run, 0755, with an older game's readable device-id
        unsigned folderMode;   ///< the data folder's permissions after the run
    };
    const Case cases[] = {
        {"the game makes the folder and its parent", "made/data", false, 0700},
        {"the player's own folder keeps its permissions", "mine", true, 0755},
    };
    const auto mode = [](const std::filesystem::path& p) {
        return unsigned(std::filesystem::status(p).permissions() & std::filesystem::perms::mask);
    };
    for (const Case& c : cases) {
        Folder folder;
        const std::filesystem::path data = folder.path / c.folder;
        if (c.given) {
            std::filesystem::create_directories(data);
            std::filesystem::permissions(data, std::filesystem::perms(0755));
            std::ofstream(data / "device-id") << "0123456789abcdef0123456789abcdef\n";
            std::filesystem::permissions(data / "device-id", std::filesystem::perms(0644));
        }
        std::ofstream(folder.path / "script.jsonl")
            << R"({"at":0.5,"do":"text","object":"NameInput","value":"Ace"}
{"at":0.7,"do":"press","object":"SubmitNameButton"}
)";
        Outcome o = zelvora(folder.path, {"--scene", "Main Menu", "--seconds", "3", "--data-dir", data.string(),
                                          "--script", (folder.path / "script.jsonl").string()});
        ASSERT_EQ(o.status, 0) << c.what << ": " << o.err;
        EXPECT_EQ(mode(data), c.folderMode) << c.what;
        for (const char* name : {"device-id", "backend.db", "prefs.dat", "zelvora.lock"}) {
            ASSERT_TRUE(std::filesystem::exists(data / name)) << c.what << ": " << name;
            EXPECT_EQ(mode(data / name), 0600u) << c.what << ": " << name;
        }
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(mode(entry.path()) & 077u, 0u) << c.what << ": " << entry.path().filename();
            }
        }
    }
}
