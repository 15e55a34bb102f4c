// The window's archive of recorded runs keeps the ten newest and the best-scoring one.
#include "app/replay/run_archive.h"
#include "tests/app/replay/replay_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace zv::test;
using zv::replay::RunArchive;

TEST_F(ReplayTest, ArchiveKeepsTheTenNewestAndTheBestScoringRun) {
    RunArchive archive(dir_);
    const std::vector<uint8_t> recording{'r', 'u', 'n'};
    const int64_t start = 1735732800;
    // Run 2 scores best; the others score little. Fourteen runs, a minute apart.
    std::string error, best;
    for (int i = 0; i < 14; ++i) {
        std::string saved = archive.save(recording, start + 60 * i, i == 2 ? 9000 : i, error);
        ASSERT_FALSE(saved.empty()) << error;
        if (i == 2) best = saved;
    }
    std::vector<std::string> kept = archive.runs();
    ASSERT_EQ(kept.size(), RunArchive::kKeepNewest + 1);
    EXPECT_EQ(std::filesystem::path(kept.front()).filename(), "run-20250101-121300-13.zvr"); // newest first
    EXPECT_EQ(kept.back(), best);
    EXPECT_EQ(archive.best(), best);
    EXPECT_EQ(zv::test::readBytes(best), recording);

    // A newer best takes over, and the old best goes once it is not among the newest.
    for (int i = 14; i < 16; ++i)
        ASSERT_FALSE(archive.save(recording, start + 60 * i, i == 15 ? 9500 : 1, error).empty());
    EXPECT_EQ(archive.runs().size(), RunArchive::kKeepNewest);
    EXPECT_FALSE(std::filesystem::exists(best));
    EXPECT_EQ(std::filesystem::path(archive.best()).filename(), "run-20250101-121500-9500.zvr");
}

TEST_F(ReplayTest, ArchiveThatCannotBeWrittenSaysSo) {
    const std::string file = path("not-a-folder");
    writeBytes(file, {1});
    RunArchive archive(file); // its replays/ would have to live inside a file
    std::string error;
    EXPECT_EQ(archive.save({1, 2, 3}, 0, 10, error), "");
    EXPECT_NE(error.find("cannot write the recording"), std::string::npos) << error;
}

// However a level run ends, the archive keeps it under the score it reached, and it plays back
// to that score: the run the service is sent at the next login is one its re-play agrees with.
TEST_F(ReplayTest, ARunLeftForAnotherSceneIsKeptWithItsScoreAndPlaysBackAsRecorded) {
    struct Ending {
        const char* how;
        const char* script;
    };
    int n = 0;
    for (const Ending& ending :
         {Ending{"the pause panel's MAIN MENU", "{\"at\":40,\"do\":\"press\",\"object\":\"Paused\"}\n"
                                                "{\"at\":40.5,\"do\":\"press\",\"object\":\"MainMenuPausePanel\"}\n"},
          Ending{"RESTART on the game-over panel", "{\"at\":180,\"do\":\"press\",\"object\":\"Restart\"}\n"},
          Ending{"TRIPLE COINS on the game-over panel", "{\"at\":180,\"do\":\"press\",\"object\":\"DoubleCoins\"}\n"}}) {
        SCOPED_TRACE(ending.how);
        const std::string folder = path("data" + std::to_string(++n)), script = path("end.jsonl");
        std::filesystem::create_directories(folder);
        writeBytes(script, std::vector<uint8_t>(ending.script, ending.script + std::strlen(ending.script)));
        const Exit played = zelvora({"--scene", "Level", "--seed", "4", "--offline", "--data-dir", folder, "--script",
                                     script, "--seconds", "182"});
        ASSERT_EQ(played.status, 0) << played.err;
        std::vector<std::string> kept = RunArchive(folder).runs();
        ASSERT_FALSE(kept.empty());
        std::sort(kept.begin(), kept.end()); // the first run began first
        const std::string name = std::filesystem::path(kept.front()).stem().string();
        const int score = std::stoi(name.substr(name.rfind('-') + 1));
        EXPECT_GT(score, 0) << name;
        const zv::app::HeadlessResult back = verify(kept.front());
        EXPECT_EQ(back.status, 0) << back.error;
        EXPECT_NE(back.summary.find("\"score\":" + std::to_string(score) + ","), std::string::npos) << back.summary;
    }
}
