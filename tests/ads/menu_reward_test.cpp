// A rewarded ad watched from the menu to the end: the balance is raised at the next menu start.
// Once in the game's own scenes through the harness, and once as a scripted run of the executable.
#include "app/headless/json.h"
#include "platform/paths.h"
#include "scenes/scenes.h"
#include "tests/ads/ads_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace zv;
using namespace zvtest;

namespace {
const std::string& coinLabel(Harness& h) {
    GameObject* label = h.find("PlayerCoinsDisplay");
    EXPECT_NE(label, nullptr) << "the menu shows MyGameManager's label";
    static const std::string none = "(no label)";
    return label ? label->get<Text>()->text : none;
}
} // namespace

TEST(MenuReward, WatchedAdRaisesTheBalanceAtTheNextMenuStart) {
    Harness h{scenes::registerAll, "Main Menu"};
    h.step();
    EXPECT_EQ(coinLabel(h), ": 0");
    h.stepSeconds(untilLoaded);
    ASSERT_NE(h.find("AdBanner"), nullptr);
    ASSERT_TRUE(h.press("RewardedAd"));
    h.stepSeconds(AdNetworkOptions{}.rewardedSeconds + 0.1);
    ASSERT_TRUE(h.press("AdClose"));
    EXPECT_EQ(h.store().getInt("Coins"), 10000);
    EXPECT_EQ(coinLabel(h), ": 0") << "the label is not refreshed by the reward";

    // Into a run and straight back through the pause panel: the level keeps the balance.
    ASSERT_TRUE(h.press("PlayGame"));
    h.step(2);
    ASSERT_EQ(h.world().sceneName(), "Level");
    ASSERT_TRUE(h.press("Paused"));
    h.step();
    ASSERT_TRUE(h.press("MainMenuPausePanel"));
    h.step(2);
    ASSERT_EQ(h.world().sceneName(), "Main Menu");
    EXPECT_EQ(coinLabel(h), ": 10000");
}

// The same through the executable with a script; the trace shows the reward, the summary the store.
TEST(MenuReward, ScriptedHeadlessRun) {
    const std::filesystem::path dir = makeTempDir("zelvora-ads");
    const std::filesystem::path script = dir / "watch.jsonl";
    {
        std::ofstream out(script);
        out << R"({"at":1.5,"do":"press","object":"RewardedAd"})"
               "\n"
            << R"({"at":12,"do":"press","object":"AdClose"})"
               "\n"
            << R"({"at":13,"do":"press","object":"PlayGame"})"
               "\n"
            << R"({"at":14,"do":"press","object":"Paused"})"
               "\n"
            << R"({"at":14.5,"do":"press","object":"MainMenuPausePanel"})"
               "\n";
    }
    const std::string command = std::string(ZV_BIN_DIR) +
                                "/zelvora --headless --scene 'Main Menu' --seconds 16" + " --data-dir '" +
                                (dir / "data").string() + "' --script '" + script.string() + "' --trace '" +
                                (dir / "trace.jsonl").string() + "'";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string summary;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) summary += buf;
    ASSERT_EQ(pclose(p), 0) << summary;

    app::JsonValue parsed;
    std::string why;
    ASSERT_TRUE(app::parseJson(summary, parsed, why)) << summary;
    EXPECT_EQ(parsed.find("storeCoins")->number, 10000);
    EXPECT_EQ(parsed.find("scene")->text, "Main Menu");

    std::ifstream in(dir / "trace.jsonl");
    std::stringstream trace;
    trace << in.rdbuf();
    const std::string t = trace.str();
    EXPECT_NE(t.find("\"text\":\"Player rewarded! Current Currency: 1000\""), std::string::npos);
    EXPECT_NE(t.find("\"text\":\"Rewarded ad is closed.\""), std::string::npos);
    std::filesystem::remove_all(dir);
}
