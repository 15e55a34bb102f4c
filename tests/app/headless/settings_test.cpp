// settings.ini: what it overrides, and every way it can be unfit to read.
#include "app/headless/settings_file.h"
#include "scenes/game_settings.h"
#include "tests/app/headless/runner_support.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace zv;
using namespace zv::test;
using scenes::GameSettings;

namespace {
class SettingsFile : public RunnerTest {};

/// How often `needle` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}
} // namespace

TEST_F(SettingsFile, OverridesOnlyWhatItNamesAndAcceptsAByteOrderMark) {
    const std::string file =
        write("settings.ini", "\xEF\xBB\xBF# local backend\n\n  backendUrl = http://127.0.0.1:9000  \r\n"
                              "unknownKey = ignored\nadFillRate=0.5");
    GameSettings s;
    std::string error;
    ASSERT_TRUE(app::loadSettingsFile(file, s, error)) << error;
    EXPECT_EQ(s.backendUrl, "http://127.0.0.1:9000");
    EXPECT_EQ(s.adFillRate, "0.5") << "a key with no spaces around '='";
    EXPECT_EQ(s.backendTitleId, GameSettings{}.backendTitleId);
    EXPECT_TRUE(app::loadSettingsFile(path("missing.ini"), s, error)) << "a missing file leaves the defaults";
}

TEST_F(SettingsFile, AFileUnfitToReadIsRefusedNamingItsPathOnce) {
    struct Case {
        const char* what;
        void (*make)(const std::string& file);
        const char* says;
    };
    const Case cases[] = {
        {"a line without '='", [](const std::string& f) { std::ofstream(f) << "adFillRate = 1\nno equals\n"; },
         ":2: expected 'key = value'"},
        {"an empty key", [](const std::string& f) { std::ofstream(f) << "\n = value\n"; },
         ":2: a key is missing"},
        {"a folder", [](const std::string& f) { std::filesystem::create_directory(f); }, "is a folder"},
        {"a FIFO (which would hang a plain read)",
         [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, "is not a regular file"},
        {"a link to an endless device",
         [](const std::string& f) { std::filesystem::create_symlink("/dev/zero", f); },
         "is not a regular file"},
        {"a file far too large",
         [](const std::string& f) { std::ofstream(f) << std::string(app::kMaxSettingsBytes + 1, '#'); },
         "is larger than"},
        {"a link pointing nowhere",
         [](const std::string& f) { std::filesystem::create_symlink(f + ".gone", f); },
         nullptr}, // dangling: as good as missing
    };
    for (const Case& c : cases) {
        const std::string file = path("settings.ini");
        std::filesystem::remove_all(file);
        c.make(file);
        GameSettings s;
        std::string error;
        const bool ok = app::loadSettingsFile(file, s, error);
        if (!c.says) {
            EXPECT_TRUE(ok) << c.what << ": " << error;
            continue;
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(occurrences(error, file), 1u) << c.what << ": " << error;
        EXPECT_LT(error.size(), file.size() + 80) << c.what << ": " << error;
    }
}
