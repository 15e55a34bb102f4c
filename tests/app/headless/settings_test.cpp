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
// Adds nothing of its own; path() and write() below come from RunnerTest.
class SettingsFile : public RunnerTest {};

/// How often `needle` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& needle) {
    size_t n = 0;
    // The search resumes one character past each hit, so overlapping hits count too: "aa" occurs
    // twice in "aaa".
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

TEST_F(SettingsFile, AValueThatDoesNotFitItsKeyRefusesTheFileAtItsLine) {
    struct Case {
        const char* text;
        const char* says; ///< after "settings.ini:", or nullptr: the file is read
    };
    const Case cases[] = {
        {"adFillRate = banana\nadFillRate = 0.5\n", "1: adFillRate: expected a number from 0 to 1, got \"banana\""},
        {"adFillRate = 1.5\n", "1: adFillRate: expected a number from 0 to 1"},
        {"adFillRate = 0\n", nullptr},
        {"\nadFailure = sometimes\n", "2: adFailure: expected none, no-fill"},
        {"backendUrl = ftp://evil\n", "1: backendUrl: expected an http:// or https:// address with a host"},
        {"backendUrl = http://\n", "1: backendUrl: expected"},
        {"backendUrl = https://:8080/\n", "1: backendUrl: expected"},
        {"backendUrl = http://host:99999\n", "1: backendUrl: expected"},
        {"backendUrl = http://user:secret@host\n", "1: backendUrl: expected"},
        {"backendUrl = http://ho st\n", "1: backendUrl: expected"},
        {"backendUrl = https://scores.zelvora.example:8443/v1\n", nullptr},
        {"backendUrl = http://[::1]:9000\n", nullptr},
        {"backendUrl =\n", nullptr}, // the game's own service
        {"connectivityProbeUrl = javascript:alert(1)\n", "1: connectivityProbeUrl: expected"},
        {"privacyPolicyUrl =\n", "1: privacyPolicyUrl: expected"},
        {"backendTitleId = \n", "1: backendTitleId: expected"},
        {"adUnitBanner = two words\n", "1: adUnitBanner: expected"},
    };
    for (const Case& c : cases) {
        const std::string file = write("settings.ini", c.text);
        GameSettings s;
        std::string error;
        const bool ok = app::loadSettingsFile(file, s, error);
        EXPECT_EQ(ok, c.says == nullptr) << c.text << error;
        if (c.says) {
            EXPECT_EQ(error.find(file + ":" + c.says), 0u) << c.text << error;
        }
    }
}

namespace {
class SettingsRun : public Zelvora {};
} // namespace

// The runner stops on such a line as on any other bad line, naming it.
TEST_F(SettingsRun, TheRunnerStopsAtAValueThatDoesNotFit) {
    for (const char* text : {"adFillRate = banana\nadFillRate = 0.5\n", "backendUrl = ftp://evil\n"}) {
        std::filesystem::create_directories(dataDir());
        write("data/settings.ini", text);
        const Outcome o = run({"--scene", "Main Menu", "--seconds", "0.1", "--offline"});
        EXPECT_EQ(o.status, 2) << text << o.err;
        EXPECT_NE(o.err.find(path("data/settings.ini") + ":1: "), std::string::npos) << text << o.err;
    }
    const Outcome bad = run({"--backend", "http://", "--offline"});
    EXPECT_EQ(bad.status, 2) << "--backend takes the same addresses: " << bad.err;
}
