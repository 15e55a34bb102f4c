// The player's steering settings shape how a run plays, so a recording holds them: the store as
// the run found it goes into the recording's header, and the replay steers as the run did.
#include "recording/recording_reader.h"
#include "tests/app/replay/replay_fixture.h"

#include <fstream>

using namespace zv;
using namespace zv::test;

TEST_F(ReplayTest, TheSteeringSettingsARunFoundAreInItsRecordingAndSteerItsReplay) {
    // The player sets twice the drag on the settings page, in a run of its own.
    app::HeadlessOptions settings;
    settings.scene = "Main Menu";
    settings.seconds = 3;
    settings.seed = 4;
    settings.dataDir = path("data-4");
    settings.scriptPath = path("settings.jsonl");
    std::ofstream(settings.scriptPath) << R"({"at":1,"do":"press","object":"Settings"})"
                                          "\n"
                                       << R"({"at":1.5,"do":"press","object":"MoreSettings"})"
                                          "\n"
                                       << R"({"at":2,"do":"slider","object":"SensitivitySlider","value":2})"
                                          "\n";
    ASSERT_EQ(run(settings).status, 0);

    const std::string script = path("drag.jsonl");
    std::ofstream(script) << R"({"at":1,"do":"drag","dx":100,"dy":0})"
                             "\n";
    const std::string file = path("drag.zvr");
    app::HeadlessResult recorded = recordLevel(file, 4, 2, false, script);
    ASSERT_EQ(recorded.status, 0) << recorded.error;
    EXPECT_NE(recorded.summary.find("\"x\":1,"), std::string::npos)
        << "100 pixels at twice the drag move the plane a whole unit: " << recorded.summary;

    replay::RecordingReader reader;
    std::string error;
    ASSERT_TRUE(reader.load(file, error)) << error;
    const auto kept = reader.header().store.find("DragSensitivity");
    ASSERT_NE(kept, reader.header().store.end()) << "the recording holds the setting";
    EXPECT_EQ(std::get<float>(kept->second), 2.0f);

    app::HeadlessResult verified = verify(file);
    EXPECT_EQ(verified.status, 0) << verified.error;
    EXPECT_EQ(withoutWallTime(verified.summary), withoutWallTime(recorded.summary));
}
