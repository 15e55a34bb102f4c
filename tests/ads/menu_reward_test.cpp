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

TEST(MenuReward, WatchedAdRaisesTheBalanceOnTheLabelAtOnce) {
    Harness h{scenes::registerAll, "Main Menu"};
    h.step();
    EXPECT_EQ(coinLabel(h), ": 10") << "a fresh install's first menu start grants 10";
    h.stepSeconds(untilLoaded);
    ASSERT_NE(h.find("AdBanner"), nullptr);
    ASSERT_TRUE(h.press("RewardedAd"));
    h.stepSeconds(AdNetworkOptions{}.rewardedSeconds + 0.1);
    ASSERT_TRUE(h.press("AdClose"));
    // The control's own grant (10000) and the watched ad's reward (10000) on top of the first 10.
    EXPECT_EQ(h.store().getInt("Coins"), 20010);
    h.step();
    EXPECT_EQ(coinLabel(h), ": 20010") << "the label follows the reward";

    // Into a run and straight back through the pause panel: the level keeps the balance.
    ASSERT_TRUE(h.press("PlayGame"));
    h.step(2);
    ASSERT_EQ(h.world().sceneName(), "Level");
    ASSERT_TRUE(h.press("Paused"));
    h.step();
    ASSERT_TRUE(h.press("MainMenuPausePanel"));
    h.step(2);
    ASSERT_EQ(h.world().sceneName(), "Main Menu");
    EXPECT_EQ(coinLabel(h), ": 20010");
}

namespace {
/// One headless run of the executable over `script`, in a fresh folder; the summary line, the
/// trace's text, and whether it exited with 0.
struct ScriptedRun {
    std::string summary, trace;
    bool ok = false;
};
ScriptedRun runScript(const std::string& script, const std::string& extra = "") {
    const std::filesystem::path dir = makeTempDir("zelvora-ads");
    std::ofstream(dir / "script.jsonl") << script;
    const std::string command = std::string(ZV_BIN_DIR) +
                                "/zelvora --headless --scene 'Main Menu' --seconds 16" + " --data-dir '" +
                                (dir / "data").string() + "' --script '" + (dir / "script.jsonl").string() +
                                "' --trace '" + (dir / "trace.jsonl").string() + "' " + extra;
    ScriptedRun run;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) run.summary += buf;
        run.ok = pclose(p) == 0;
    }
    std::stringstream trace;
    trace << std::ifstream(dir / "trace.jsonl").rdbuf();
    run.trace = trace.str();
    std::filesystem::remove_all(dir);
    return run;
}

/// The summary's stored coin balance, or -1 when the store holds none.
double storeCoins(const ScriptedRun& run) {
    app::JsonValue parsed;
    std::string why;
    EXPECT_TRUE(app::parseJson(run.summary, parsed, why)) << run.summary;
    const app::JsonValue* coins = parsed.find("storeCoins");
    return coins && coins->isNumber() ? coins->number : -1;
}

bool logged(const ScriptedRun& run, const std::string& line) {
    return run.trace.find("\"text\":\"" + line + "\"") != std::string::npos;
}

const std::string watchAndComeBack = R"({"at":1.5,"do":"press","object":"RewardedAd"}
{"at":12,"do":"press","object":"AdClose"}
{"at":13,"do":"press","object":"PlayGame"}
{"at":14,"do":"press","object":"Paused"}
{"at":14.5,"do":"press","object":"MainMenuPausePanel"}
)";
} // namespace

// The same through the executable: the trace shows the reward, the summary the store.
TEST(MenuReward, ScriptedHeadlessRun) {
    ScriptedRun run = runScript(watchAndComeBack);
    ASSERT_TRUE(run.ok) << run.summary;
    EXPECT_EQ(storeCoins(run), 20010) << "10 to start, the control's grant and the ad's reward";
    EXPECT_NE(run.summary.find("\"scene\":\"Main Menu\""), std::string::npos) << run.summary;
    EXPECT_TRUE(logged(run, "Player rewarded! Current Currency: 1000"));
    EXPECT_TRUE(logged(run, "Rewarded ad is closed."));
}

TEST(MenuReward, OfflineRunLoadsNoAdAndGrantsNothing) {
    // No ad comes up, so there is nothing to close.
    ScriptedRun run = runScript(R"({"at":1.5,"do":"press","object":"RewardedAd"})", "--offline");
    ASSERT_TRUE(run.ok) << run.summary;
    EXPECT_TRUE(logged(run, "Failed to load rewarded ad: Network error: the network is not reachable."));
    EXPECT_TRUE(logged(run, "InternetNotConnected"));
    EXPECT_FALSE(logged(run, "Showing rewarded ad..."));
    EXPECT_EQ(storeCoins(run), 10010) << "only the first start's 10 and the control's own grant";
}
