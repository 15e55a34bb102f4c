// The real `zelvora --headless` and its saved progress: one game per data folder, a store that
// cannot be saved said out loud, and Coins that never go down however the game is killed.
#include "platform/random.h"
#include "services/prefs.h"
#include "tests/app/headless/runner_support.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

using namespace zv;
using namespace zv::test;
using zv::app::JsonValue;

namespace {

/// What the next start would load, read without touching the files: the newest valid copy.
struct OnDisk {
    std::optional<int> coins; ///< "Coins" of the newest valid copy; none when nothing is valid
    std::string from;         ///< which copy that is ("", ".tmp" or ".bak")
    int damaged = 0;          ///< copies that are there but not valid
};

OnDisk readStore(const std::string& dataDir) {
    OnDisk disk;
    unsigned long long newest = 0;
    for (const char* suffix : {"", ".tmp", ".bak"}) {
        const std::string file = dataDir + "/prefs.dat" + suffix;
        if (!std::filesystem::exists(file)) continue;
        const std::string text = readFile(file);
        std::map<std::string, Preferences::Value> values;
        std::string why;
        unsigned long long generation = 0;
        if (!FilePreferences::parse(text, values, why) ||
            std::sscanf(text.c_str(), "zelvora-prefs 1\ngeneration %llu", &generation) != 1) {
            ++disk.damaged;
            continue;
        }
        if (disk.coins && generation <= newest) continue;
        newest = generation;
        auto it = values.find("Coins");
        disk.coins = it == values.end() ? 0 : std::get<int32_t>(it->second);
        disk.from = suffix;
    }
    return disk;
}

/// Waits (a few seconds at most) until `file` exists.
bool appears(const std::string& file) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(file))
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

} // namespace

TEST_F(Zelvora, ASecondGameOnTheSameFolderIsTurnedAwayUntilTheFirstIsGone) {
    const pid_t first = start({"--scene", "Level", "--autoplay", "--seconds", "1000000"}, "first");
    ASSERT_TRUE(appears(dataDir() + "/prefs.dat")) << "the first game never saved";
    const std::string before = readFile(dataDir() + "/prefs.dat");

    Outcome second = run({"--scene", "Level", "--autoplay", "--seconds", "5"});
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "zelvora: another Zelvora is using " + dataDir() + "\n");
    EXPECT_TRUE(second.out.empty());

    // A killed game's lock goes with it.
    kill(first, SIGKILL);
    EXPECT_EQ(wait(first, "first").status, 128 + SIGKILL);
    JsonValue third = summary(run({"--scene", "Level", "--seconds", "1"}));
    EXPECT_TRUE(third.find("saved")->boolean);
    EXPECT_FALSE(before.empty());
}

TEST_F(Zelvora, AStoreThatCannotBeReadIsLeftAloneAndTheRunSaysItSavedNothing) {
    // A folder in a copy's place cannot be read, whoever runs the test.
    for (const char* suffix : {"", ".tmp", ".bak"}) {
        std::filesystem::remove_all(dataDir());
        const std::string blocked = dataDir() + "/prefs.dat" + suffix;
        std::filesystem::create_directories(blocked);
        Outcome o = run({"--scene", "Level", "--autoplay", "--seconds", "20"});
        EXPECT_EQ(o.status, 3) << suffix << ": " << o.err;
        ASSERT_FALSE(o.out.empty()) << suffix;
        JsonValue s = parse(o.out.substr(0, o.out.find('\n')));
        ASSERT_NE(s.find("saved"), nullptr) << suffix;
        EXPECT_FALSE(s.find("saved")->boolean) << suffix;
        EXPECT_NE(o.err.find(blocked + " cannot be read"), std::string::npos) << suffix << ": " << o.err;
        EXPECT_NE(o.err.find("progress could not be saved"), std::string::npos) << suffix << ": " << o.err;
        EXPECT_TRUE(std::filesystem::is_directory(blocked)) << suffix;
        EXPECT_EQ(readStore(dataDir()).coins, std::nullopt) << suffix << ": nothing was written";
    }
    Outcome help = run({"--help"});
    EXPECT_NE(help.out.find("  3  the run ended but its progress could not be saved"), std::string::npos);
}

TEST_F(Zelvora, CoinsNeverFallWhenTheGameIsKilledAtRandomInstants) {
    Random random(20261224);
    int kills = 0, decreases = 0, recovered = 0, unreadable = 0, damagedSeen = 0;
    // A first game that ends by itself collects coins however slowly this build runs (a kill a
    // quarter of a second in may come before the first coin): the kills then have coins to keep.
    Outcome first = run({"--scene", "Level", "--autoplay", "--seconds", "120", "--seed", "1"});
    ASSERT_EQ(first.status, 0) << first.err;
    int highest = readStore(dataDir()).coins.value_or(0);
    bool afterRecovery = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (kills < 60 && std::chrono::steady_clock::now() < until) {
        const std::string seed = std::to_string(random.range(1, 1000000));
        const pid_t child =
            start({"--scene", "Level", "--autoplay", "--seconds", "1000000", "--seed", seed}, "kill");
        ASSERT_GT(child, 0);
        // Right after a start that had to recover a new copy, kill early: inside its first save.
        const int ms = afterRecovery ? random.range(1, 40) : random.range(5, 250);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        kill(child, SIGKILL);
        Outcome o = wait(child, "kill");
        ASSERT_EQ(o.status, 128 + SIGKILL) << "the game ended by itself: " << o.err;
        ++kills;

        const OnDisk disk = readStore(dataDir());
        damagedSeen += disk.damaged;
        if (!disk.coins) {
            // Only before the first save is there nothing to read.
            if (highest > 0 || std::filesystem::exists(dataDir() + "/prefs.dat")) ++unreadable;
            continue;
        }
        if (*disk.coins < highest) ++decreases;
        EXPECT_GE(*disk.coins, highest) << "kill " << kills << " after " << ms << " ms";
        highest = std::max(highest, *disk.coins);
        afterRecovery = disk.from == ".tmp";
        recovered += afterRecovery;
    }
    std::printf("[ kill loop ] kills %d, Coins decreases %d, unreadable stores %d, new copies left to "
                "recover %d, damaged copies seen %d, Coins reached %d\n",
                kills, decreases, unreadable, recovered, damagedSeen, highest);
    EXPECT_EQ(unreadable, 0);
    EXPECT_GT(highest, 0) << "the bot never collected a coin: the loop proved nothing";
    EXPECT_GE(kills, 20);
}

TEST_F(Zelvora, ADamagedNewestCopyIsKeptAsideAndTheRunSaysItLostTheNewestProgress) {
    // Two saves through the store: the file holds Coins 20, the backup Coins 10.
    auto twoSaves = [this] {
        std::filesystem::remove_all(dataDir());
        FilePreferences p(dataDir() + "/prefs.dat");
        for (int coins : {10, 20}) {
            p.setInt("Coins", coins);
            p.save();
            p.flush();
        }
    };
    const std::string file = dataDir() + "/prefs.dat";
    struct Case {
        const char* layout;
        const char* damaged; ///< the copy spoilt (suffix)
        bool keepBackup;
        int status;
        double coins; ///< what the run went on from
    };
    const Case cases[] = {
        {"the file damaged, no other copy", "", false, 4, 0},
        {"the file damaged, the backup good", "", true, 4, 10},
        {"the backup damaged, the file good", ".bak", true, 0, 20},
    };
    for (const Case& c : cases) {
        twoSaves();
        if (!c.keepBackup) std::filesystem::remove(file + ".bak");
        const std::string spoilt = file + c.damaged;
        std::string text = readFile(spoilt);
        text.resize(text.size() - 4); // cut short
        write("spoilt", text);
        std::filesystem::copy_file(path("spoilt"), spoilt, std::filesystem::copy_options::overwrite_existing);
        Outcome o = run({"--scene", "Level", "--seconds", "1"});
        EXPECT_EQ(o.status, c.status) << c.layout << ": " << o.err;
        JsonValue s = parse(o.out.substr(0, o.out.find('\n')));
        EXPECT_EQ(number(s, "storeCoins"), c.coins) << c.layout;
        EXPECT_TRUE(s.find("saved") && s.find("saved")->boolean) << c.layout;
        EXPECT_NE(o.err.find(spoilt + " is damaged"), std::string::npos) << c.layout << ": " << o.err;
        EXPECT_NE(o.err.find("kept as " + file + ".damaged-1"), std::string::npos)
            << c.layout << ": " << o.err;
        EXPECT_EQ(readFile(file + ".damaged-1"), text) << c.layout << ": the damaged copy is kept as it was";
        EXPECT_EQ(o.err.find("the newest progress in " + file + " could not be loaded") != std::string::npos,
                  c.status == 4)
            << c.layout << ": " << o.err;
        // The next run finds a good store and says nothing.
        Outcome next = run({"--scene", "Level", "--seconds", "1"});
        EXPECT_EQ(next.status, 0) << c.layout << ": " << next.err;
        EXPECT_TRUE(next.err.empty()) << c.layout << ": " << next.err;
        EXPECT_EQ(readFile(file + ".damaged-1"), text) << c.layout;
    }
    Outcome help = run({"--help"});
    EXPECT_NE(help.out.find("  4  the run ended but the newest saved progress could not be loaded"),
              std::string::npos);
}
