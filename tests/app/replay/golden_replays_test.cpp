// The golden recordings: runs that show a beginner wave, weapon level 7, a C-130 fight and a game
// over with a continue. Each must play back exactly as recorded; when the game changed on purpose,
// tools/rerecord-replays.sh records them again.
#include "tests/app/replay/replay_fixture.h"

#include "scenes/scenes.h"

#include <filesystem>

using namespace zv::test;

TEST(GoldenReplays, PlayBackAsRecorded) {
    for (const char* name : {"beginner-wave", "weapon-level-7", "c130-fight", "game-over-continue"}) {
        const std::string file = std::string(ZV_SOURCE_DIR) + "/tests/replays/" + name + ".zvr";
        ASSERT_TRUE(std::filesystem::exists(file))
            << "tests/replays/" << name << ".zvr is missing; run tools/rerecord-replays.sh";
        zv::app::HeadlessOptions o;
        o.replayPath = file;
        o.verifyReplay = true;
        zv::app::HeadlessResult r =
            zv::app::runHeadless(o, zv::app::SceneSet{zv::scenes::registerAllWith, zv::scenes::firstScene});
        EXPECT_EQ(r.status, 0)
            << "tests/replays/" << name << ".zvr no longer plays as recorded: " << r.error
            << "\nIf the game changed on purpose, run tools/rerecord-replays.sh and commit "
               "the new recordings; otherwise this change altered how a seeded run plays.";
    }
}
