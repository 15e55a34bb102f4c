// A player's whole way through the game as the real executable: splash, menu, a level that ends,
// back to the menu, a purchase in the shop, and a level whose aircraft wears what was bought,
// checked from its trace, its summary and a screenshot (so it needs the window's renderer).
#include "platform/png.h"
#include "platform/prefs.h"
#include "player/player.h"
#include "tests/menus/menus_fixture.h"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

using namespace zv;

namespace {

class JourneyRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zelvora-journey-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    /// Runs the game headless over `script` with its own data folder; returns the summary line.
    std::string play(const std::string& name, const std::string& script, double seconds) {
        const std::string scriptPath = path(name + ".jsonl");
        std::ofstream(scriptPath) << script;
        std::vector<std::string> args = {std::string(ZV_BIN_DIR) + "/zelvora",
                                         "--headless",
                                         "--seconds",
                                         std::to_string(seconds),
                                         "--data-dir",
                                         path(name + "-data"),
                                         "--script",
                                         scriptPath,
                                         "--trace",
                                         path(name + "-trace.jsonl")};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = path(name + "-out.txt");
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        EXPECT_EQ(posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " ended with " << status;
        std::stringstream text;
        text << std::ifstream(out).rdbuf();
        return text.str();
    }
    std::vector<std::string> traceLines(const std::string& name) {
        std::vector<std::string> lines;
        std::ifstream in(path(name + "-trace.jsonl"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    /// The index of the first trace line from `from` on that holds every fragment, or -1.
    static int findLine(const std::vector<std::string>& lines, std::initializer_list<std::string> fragments,
                        int from = 0) {
        for (int i = std::max(from, 0); i < int(lines.size()); ++i) {
            bool all = true;
            for (const std::string& f : fragments) all = all && lines[size_t(i)].find(f) != std::string::npos;
            if (all) return i;
        }
        return -1;
    }
    std::filesystem::path dir_;
};

/// The mean colour of a square of `side` pixels centred on (x, y).
std::array<double, 3> meanColour(const RgbImage& image, int x, int y, int side) {
    std::array<double, 3> sum{0, 0, 0};
    int n = 0;
    for (int j = y - side / 2; j < y + side / 2; ++j)
        for (int i = x - side / 2; i < x + side / 2; ++i) {
            const size_t at = (size_t(j) * size_t(image.width) + size_t(i)) * 3;
            for (int c = 0; c < 3; ++c) sum[size_t(c)] += image.pixels[at + size_t(c)];
            ++n;
        }
    for (double& s : sum) s /= n;
    return sum;
}

// Menu, a level left through its pause panel, free coins, the shop panel, and a level again.
std::string journey(bool buy, const std::string& shot) {
    std::string s = R"({"at":5,"do":"press","object":"PlayGame"}
{"at":6.5,"do":"press","object":"Paused"}
{"at":7,"do":"press","object":"MainMenuPausePanel"}
{"at":8,"do":"press","object":"RewardedAd"}
{"at":8.5,"do":"press","object":"Shop"}
)";
    if (buy)
        s += R"({"at":9,"do":"press","object":"SkinTile6/Buy"}
)";
    s += R"({"at":10,"do":"press","object":"LoadMenu"}
{"at":10.5,"do":"screenshot","file":")" +
         shot + R"("}
)";
    return s;
}
} // namespace

TEST_F(JourneyRun, TheExecutableBuysASkinAndTheNextLevelWearsIt) {
    const std::string summary = play("bought", journey(true, path("bought.png")), 11);
    play("default", journey(false, path("default.png")), 11);

    const auto trace = traceLines("bought");
    const int menu = findLine(trace, {R"("ev":"scene")", R"("name":"Main Menu")"});
    const int firstLevel = findLine(trace, {R"("ev":"scene")", R"("name":"Level")"}, menu);
    const int backInMenu = findLine(trace, {R"("ev":"scene")", R"("name":"Main Menu")"}, firstLevel);
    const int unlocked = findLine(trace, {R"("key":"Skin_6")", R"("value":1)"}, backInMenu);
    const int selected = findLine(trace, {R"("key":"SelectedSkin")", R"("value":6)"}, unlocked);
    const int lastLevel = findLine(trace, {R"("ev":"scene")", R"("name":"Level")"}, selected);
    EXPECT_GT(menu, 0);
    EXPECT_GT(firstLevel, menu);
    EXPECT_GT(backInMenu, firstLevel);
    EXPECT_GT(unlocked, backInMenu) << "the purchase comes after the way back to the menu";
    EXPECT_GT(selected, unlocked) << "unlocked first, then selected";
    EXPECT_GT(lastLevel, selected);
    const int paid = findLine(trace, {R"("key":"Coins","value":10})"}, backInMenu);
    EXPECT_GT(paid, backInMenu) << "10010 less 10000";
    EXPECT_LT(paid, unlocked) << "paid before the unlock";

    EXPECT_NE(summary.find(R"("scene":"Level")"), std::string::npos) << summary;
    EXPECT_NE(summary.find(R"("storeCoins":10,)"), std::string::npos) << summary;

    // The aircraft rests at (0, -3): three tenths of the screen's height below its middle.
    RgbImage bought, plain;
    ASSERT_TRUE(readPng(path("bought.png"), bought));
    ASSERT_TRUE(readPng(path("default.png"), plain));
    ASSERT_GT(bought.width, 0);
    const double unit = bought.width / 360.0; // screen pixels per canvas unit
    const int x = bought.width / 2, y = int(bought.height * 0.8), side = int(40 * unit);
    const auto a = meanColour(bought, x, y, side), b = meanColour(plain, x, y, side);
    const double difference = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    EXPECT_GT(difference, 30) << "the aircraft looks different in the bought skin";
    const auto far = meanColour(bought, int(60 * unit), bought.height / 2, side),
               farPlain = meanColour(plain, int(60 * unit), bought.height / 2, side);
    EXPECT_NEAR(far[2], farPlain[2], 30) << "while the map behind it is the same";
}
