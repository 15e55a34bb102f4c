// A full-screen ad takes every press until it closes. A script that presses a control under it
// stops there with an error naming the control, and the trace ends with that error; nothing under
// the ad is pressed or bought. The ad's own close button still answers.
#include "app/headless/runner.h"
#include "app/headless/script.h"
#include "scenes/scenes.h"
#include "tests/app/headless/runner_support.h"
#include "tests/menus/menus_fixture.h"

#include <string>

using namespace zv;
using namespace zv::test;

namespace {

class CoveredPress : public RunnerTest {
protected:
    /// The real game from the main menu, the rewarded ad up from 2 s on (FREE COINS pressed),
    /// then `lines`.
    app::HeadlessResult run(const std::string& lines, double seconds = 5) {
        app::HeadlessOptions o;
        o.scene = "Main Menu";
        o.seconds = seconds;
        o.dataDir = path("data");
        o.tracePath = path("trace.jsonl");
        o.scriptPath = write("script.jsonl", R"({"at":2,"do":"press","object":"RewardedAd"})"
                                             "\n" +
                                                 lines);
        return app::runHeadless(o, app::SceneSet{scenes::registerAllWith, "Main Menu"});
    }
    /// The objects the trace saw pressed.
    std::vector<std::string> presses() {
        std::vector<std::string> pressed;
        for (const app::JsonValue& line : readJsonLines(path("trace.jsonl")))
            if (text(line, "ev") == "press") pressed.push_back(text(line, "object"));
        return pressed;
    }
};

} // namespace

TEST_F(CoveredPress, AScriptedPressUnderTheAdIsAnErrorAndPressesNothing) {
    struct Case {
        const char* object;
        const char* before; ///< pressed before the ad comes, to reach the control
    };
    for (const Case c :
         {Case{"Settings", ""}, {"PlayerSkins", ""}, {"PlayGame", ""}, {"SkinTile3/Buy", "PlayerSkins"}}) {
        SCOPED_TRACE(c.object);
        std::string lines;
        if (*c.before) lines += R"({"at":1,"do":"press","object":")" + std::string(c.before) + "\"}\n";
        lines += R"({"at":3,"do":"press","object":")" + std::string(c.object) + "\"}\n";
        const app::HeadlessResult result = run(lines);
        EXPECT_EQ(result.status, 2);
        const std::string line = *c.before ? "3" : "2";
        EXPECT_NE(result.error.find("script.jsonl:" + line + ": field \"object\": \"" +
                                    std::string(c.object) + "\" is under the full-screen ad at frame 180"),
                  std::string::npos)
            << result.error;
        std::vector<app::JsonValue> trace = readJsonLines(path("trace.jsonl"));
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(text(trace.back(), "ev"), "error");
        EXPECT_EQ(text(trace.back(), "text"), result.error) << "the trace ends with why";
        std::vector<std::string> expected;
        if (*c.before) expected.push_back(c.before);
        expected.push_back("RewardedAd");
        EXPECT_EQ(presses(), expected) << "nothing under the ad was pressed";
    }
}

TEST_F(CoveredPress, TheAdsOwnCloseAnswersAndAfterItTheSameControlDoes) {
    const app::HeadlessResult result = run(R"({"at":3,"do":"press","object":"AdClose"})"
                                           "\n"
                                           R"({"at":3.5,"do":"press","object":"Settings"})"
                                           "\n");
    ASSERT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(presses(), (std::vector<std::string>{"RewardedAd", "AdClose", "Settings"}));
}

TEST(FullScreenAd, CoversEveryControlButItsOwnWhileItIsUpAndNothingOnceItCloses) {
    zv::testing::MenuRun run;
    run.h.stepSeconds(1.5); // the rewarded ad has loaded
    GameObject& settings = *run.h.find("Settings");
    EXPECT_FALSE(app::underFullScreenAd(settings));
    run.press("RewardedAd");
    run.h.step();
    ASSERT_TRUE(run.h.device().ads().overlayShown());
    EXPECT_TRUE(app::underFullScreenAd(settings));
    GameObject& close = *run.h.find("AdClose");
    EXPECT_FALSE(app::underFullScreenAd(close));
    run.press("AdClose");
    run.h.step();
    EXPECT_FALSE(app::underFullScreenAd(settings));
}
