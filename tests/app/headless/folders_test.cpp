// Where a run without --data-dir keeps the player's files: the XDG data and config folders, a
// settings.ini in the data folder still read first, and ZELVORA_DATA_DIR holding everything.
#include "tests/app/headless/runner_support.h"

#include <filesystem>
#include <fstream>

using namespace zv::test;

namespace {

class PlayerFolders : public Zelvora {
protected:
    void SetUp() override {
        Zelvora::SetUp();
        userFolders = true;
    }
};

/// A settings.ini that cannot be read: a run that reads it stops naming it.
constexpr const char* kBroken = "adFillRate = 1\nnot a setting\n";
constexpr const char* kFine = "adFillRate = 1\n";

} // namespace

TEST_F(PlayerFolders, SettingsComeFromTheDataFolderWhenThereElseTheConfigFolder) {
    struct File {
        const char* path; ///< under the test folder
        const char* text;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env; ///< values under the test folder
        std::vector<File> files;
        const char* read;  ///< the broken file the run must name, or nullptr: the run succeeds
        const char* store; ///< where a successful run keeps prefs.dat
        bool note;         ///< standard error says the config folder's file is not read
    };
    const std::string data = "home/.local/share/zelvora", config = "home/.config/zelvora";
    const Case cases[] = {
        {"nothing anywhere: the defaults", {}, {}, nullptr, "home/.local/share/zelvora", false},
        {"the config folder's",
         {},
         {{"home/.config/zelvora/settings.ini", kBroken}},
         "home/.config/zelvora/settings.ini",
         nullptr,
         false},
        {"XDG_CONFIG_HOME's",
         {{"XDG_CONFIG_HOME", "cfg"}},
         {{"cfg/zelvora/settings.ini", kBroken}, {"home/.config/zelvora/settings.ini", kFine}},
         "cfg/zelvora/settings.ini",
         nullptr,
         false},
        {"the data folder's before the config folder's",
         {},
         {{"home/.local/share/zelvora/settings.ini", kBroken}, {"home/.config/zelvora/settings.ini", kFine}},
         "home/.local/share/zelvora/settings.ini",
         nullptr,
         false},
        {"the data folder's hides the config folder's, and says so",
         {},
         {{"home/.local/share/zelvora/settings.ini", kFine}, {"home/.config/zelvora/settings.ini", kBroken}},
         nullptr,
         "home/.local/share/zelvora",
         true},
        {"XDG_DATA_HOME moves the data folder", {{"XDG_DATA_HOME", "xd"}}, {}, nullptr, "xd/zelvora", false},
        {"ZELVORA_DATA_DIR holds everything: the config folder is not read",
         {{"ZELVORA_DATA_DIR", "mine"}},
         {{"home/.config/zelvora/settings.ini", kBroken}},
         nullptr,
         "mine",
         false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(path("home"));
        for (const File& f : c.files) {
            std::filesystem::create_directories(std::filesystem::path(path(f.path)).parent_path());
            write(f.path, f.text);
        }
        std::vector<std::pair<std::string, std::string>> env;
        for (const auto& [name, value] : c.env) env.emplace_back(name, path(value));
        UserEnvironment user(path("home"), env);
        Outcome o = run({"--scene", "Main Menu", "--seconds", "0.5", "--offline"});
        if (c.read) {
            EXPECT_EQ(o.status, 2) << c.what << ": " << o.err;
            EXPECT_NE(o.err.find(path(c.read) + ":2: expected 'key = value'"), std::string::npos)
                << c.what << ": " << o.err;
            continue;
        }
        EXPECT_EQ(o.status, 0) << c.what << ": " << o.err;
        EXPECT_TRUE(storeExists(path(c.store))) << c.what;
        EXPECT_EQ(o.err.find(path(config + "/settings.ini") + " is not read") != std::string::npos, c.note)
            << c.what << ": " << o.err;
        if (c.store != data) {
            EXPECT_FALSE(std::filesystem::exists(path(data))) << c.what;
        }
    }
}
