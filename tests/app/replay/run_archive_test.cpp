// The window's archive of recorded runs keeps the ten newest and the best-scoring one.
#include "app/replay/run_archive.h"
#include "tests/app/replay/replay_fixture.h"

#include <filesystem>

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
