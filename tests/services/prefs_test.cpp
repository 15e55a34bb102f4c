// The preferences store: values, reopening, damaged files, cheap saves, and surviving a kill at
// any instant.
#include "tests/engine/fixtures.h"

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "services/prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zv;
namespace fs = std::filesystem;

namespace {

/// A fresh folder, removed afterwards.
struct TempDir {
    // The folder is declared first in the tests that use it, so it is destroyed last: a store
    // closed at the end of the same scope still has its folder to write into.
    std::string path = makeTempDir("zelvora-store");
    ~TempDir() {
        // The error-code overload keeps a failed removal from throwing out of a destructor, which
        // would end the whole test run.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string readFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, the same as an empty file, so tests that
    // care about the difference ask `fs::exists` as well. Binary mode keeps the bytes exact for
    // comparison.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    // Truncation replaces the whole content. The folder must exist already, and a failed write is
    // not noticed here.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

/// Writes "A" = 1 and then "A" = 2, each saved to disk: the file holds 2, the backup 1.
void twoGenerations(const std::string& file) {
    // "F" is set before the first save and never changed, so both generations hold 0.5 and a test
    // can check that a recovered copy is complete, not just right about "A".
    FilePreferences p(file);
    p.setInt("A", 1);
    p.setFloat("F", 0.5f);
    p.save();
    // Waiting here gives 1 a write of its own before 2 is set. If both saves reached the disk as
    // one write, the backup would not hold 1 and the recovery tests would lose their starting
    // point.
    p.flush();
    p.setInt("A", 2);
    p.save();
    p.flush();
}

} // namespace

TEST(Store, MissingFileIsAnEmptyStoreWithoutError) {
    TempDir dir;
    Log log;
    // The folder "sub" does not exist yet. Opening a store there must still work quietly, since
    // that is what a first run looks like.
    FilePreferences p(dir.file("sub/prefs.dat"), &log);
    EXPECT_TRUE(p.values().empty());
    EXPECT_EQ(p.getInt("Coins"), 0);
    EXPECT_EQ(p.getInt("Coins", 7), 7);
    EXPECT_EQ(p.getFloat("VolumeValue"), 0.0f);
    EXPECT_FALSE(p.hasKey("init"));
    EXPECT_EQ(log.lines().size(), 0u);
}

TEST(Store, ValuesSurviveReopeningExactly) {
    struct IntCase {
        const char* key;
        int value;
    };
    struct FloatCase {
        const char* key;
        float value;
    };
    // The keys are picked to upset a line-based text format: a space, a line break, a percent sign
    // (the format's own escape character), bytes outside ASCII and an empty key. The values
    // include both ends of the int range.
    const IntCase ints[] = {{"Coins", 10},      {"Skin_12", 1}, {"min", INT_MIN},   {"max", INT_MAX},
                            {"with space", -5}, {"100%", 3},    {"naïve/key\n", 4}, {"", 9}};
    // The comparison below is exact, so the text form must carry enough digits to give back the
    // same float: the smallest subnormal, the largest magnitude, and fractions such as 1/3 that
    // have no finite binary form.
    const FloatCase floats[] = {{"VolumeValue", 0.1f},
                                {"init1", 1.0f},
                                {"tiny", FLT_TRUE_MIN},
                                {"big", -FLT_MAX},
                                {"third", 1.0f / 3}};
    TempDir dir;
    {
        FilePreferences p(dir.file("prefs.dat"));
        for (auto c : ints) p.setInt(c.key, c.value);
        for (auto c : floats) p.setFloat(c.key, c.value);
        p.save();
        p.setInt("Unsaved", 77); // written when the store is closed, without a save
    }
    Log log;
    FilePreferences p(dir.file("prefs.dat"), &log);
    // No case stores -1, so using it as the default makes a lost key fail the comparison.
    for (auto c : ints) EXPECT_EQ(p.getInt(c.key, -1), c.value) << "key '" << c.key << "'";
    for (auto c : floats) EXPECT_EQ(p.getFloat(c.key, -1), c.value) << "key '" << c.key << "'";
    EXPECT_EQ(p.getInt("Unsaved"), 77);
    // The type belongs to the stored value. Reading it as the other type gives the caller's
    // default, not a conversion: "Coins" holds 10, yet `getFloat` returns -1.
    EXPECT_EQ(p.getInt("VolumeValue", -1), -1) << "a float is no integer";
    EXPECT_EQ(p.getFloat("Coins", -1), -1) << "an integer is no float";
    EXPECT_EQ(log.lines().size(), 0u);
}

TEST(Store, HarnessReopensItsStoreFromDisk) {
    Harness h{[](World&) {}};
    h.store().setInt("Coins", 12);
    h.store().save();
    h.reopenStore();
    EXPECT_EQ(h.store().getInt("Coins"), 12);
    EXPECT_TRUE(fs::exists(h.dataDir() + "/prefs.dat"));
}

TEST(Store, SaveWithNothingChangedWritesNothing) {
    TempDir dir;
    FilePreferences p(dir.file("prefs.dat"));
    p.setInt("Score", 5);
    p.save();
    p.flush();
    // The generation rises by one with each completed write, which makes it a write counter:
    // unchanged after fifty more saves means that none of them touched the disk.
    const uint64_t g = p.durableGeneration();
    EXPECT_GT(g, 0u);
    for (int i = 0; i < 50; ++i) {
        p.setInt("Score", 5); // the same value is no change
        p.save();
    }
    p.flush();
    EXPECT_EQ(p.durableGeneration(), g);
    p.setInt("Score", 6);
    p.save();
    p.flush();
    // One real change gives exactly one more write, which also shows that the fifty saves before
    // it left nothing pending.
    EXPECT_EQ(p.durableGeneration(), g + 1);
}

TEST(Store, ManySavesInAFlurryEndWithTheLastValueOnDisk) {
    TempDir dir;
    {
        FilePreferences p(dir.file("prefs.dat"));
        // With no flush in between, the writer may fall behind and skip values on the way. What
        // matters is that closing the store waits until the last one, 500, is on disk.
        for (int i = 1; i <= 500; ++i) {
            p.setInt("Coins", i);
            p.save();
        }
    }
    FilePreferences again(dir.file("prefs.dat"));
    EXPECT_EQ(again.getInt("Coins"), 500);
}

TEST(Store, DamagedFileIsReportedAndTheLastGoodValuesAreUsed) {
    // `damage` takes the intact text of the file and returns what to put in its place.
    struct Case {
        const char* what;
        std::string (*damage)(const std::string&);
    };
    // The cases cover lost content, a lost closing line, and content of the right shape that is
    // still wrong. The garbage even ends in a well-formed "end" line, so the presence of that line
    // cannot be enough to accept a file.
    const Case cases[] = {
        {"cut in half", [](const std::string& t) { return t.substr(0, t.size() / 2); }},
        {"cut before its last line", [](const std::string& t) { return t.substr(0, t.rfind("end ")); }},
        {"one byte changed",
         [](const std::string& t) {
             std::string s = t;
             // In "i A 2" the digit sits at offset 4, so the line becomes "i A 7". It still parses
             // as an entry, and only the checksum on the closing line can expose it.
             s[s.find("i A 2") + 4] = '7';
             return s;
         }},
        {"empty", [](const std::string&) { return std::string(); }},
        {"garbage", [](const std::string&) { return std::string("\x01\x02zzz\nend 1 deadbeef\n"); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.file("prefs.dat");
        twoGenerations(file);
        writeFile(file, c.damage(readFile(file)));
        Log log;
        FilePreferences p(file, &log);
        EXPECT_EQ(p.getInt("A"), 1) << c.what << ": the backup holds the save before the last";
        EXPECT_EQ(p.getFloat("F"), 0.5f) << c.what;
        // This has to stop the test on failure, because the lines below take `front()` of the log,
        // which is undefined when the log is empty.
        ASSERT_EQ(log.count(Log::Level::Error), 1u) << c.what;
        EXPECT_NE(log.lines().front().text.find("damaged"), std::string::npos) << log.lines().front().text;
        EXPECT_NE(log.lines().front().text.find("last good copy"), std::string::npos)
            << log.lines().front().text;
    }
}

TEST(Store, ASaveAfterRecoveryKeepsTheGoodBackup) {
    TempDir dir;
    const std::string file = dir.file("prefs.dat");
    twoGenerations(file);
    writeFile(file, "damaged");
    {
        Log log;
        FilePreferences p(file, &log);
        ASSERT_EQ(p.getInt("A"), 1);
        // At this point 1 has come from the backup, and the file in the main place is not a valid
        // copy. The write must put 3 in place without first turning that damaged text into the new
        // backup.
        p.setInt("A", 3);
        p.save();
    }
    // Now the file holding 3 is spoiled too, so the backup alone decides the result. Had the
    // earlier save overwritten it with the damaged text, no good copy would remain and "A" would
    // read as 0.
    writeFile(file, "damaged again");
    Log log;
    FilePreferences p(file, &log);
    EXPECT_EQ(p.getInt("A"), 1) << "the damaged file must not have replaced the good backup";
}

TEST(Store, BothCopiesDamagedStartsEmptyAndSaysSo) {
    TempDir dir;
    const std::string file = dir.file("prefs.dat");
    twoGenerations(file);
    writeFile(file, "x");
    // With the backup spoiled as well there is nothing to fall back on. The store still opens,
    // empty, and the log has to tell this apart from an ordinary first run.
    writeFile(file + ".bak", "y");
    Log log;
    FilePreferences p(file, &log);
    EXPECT_TRUE(p.values().empty());
    EXPECT_TRUE(log.contains("starting empty", Log::Level::Error));
}

TEST(Store, PicksTheNewestValidOfTheFileTheNewCopyAndTheBackup) {
    // Three saves: the file holds 3, the backup 2. Then the files are arranged as a kill at
    // different instants of a fourth save would leave them.
    auto threeSaves = [](const std::string& file) {
        twoGenerations(file);
        // Closing this store at the end of the lambda finishes the third write, so the cases can
        // rearrange the files with no writer still at work on them.
        FilePreferences p(file);
        p.setInt("A", 3);
        p.save();
    };
    struct Case {
        const char* instant;
        void (*arrange)(const std::string& file);
        int expected;
        size_t errors; ///< a copy cut short is damaged, and says so
    };
    // The answer is 3 each time but from different places. In the first case ".tmp" is cut to 20
    // bytes, the 16-byte header line plus "gene", so the file supplies it. In the second, ".tmp"
    // holds 3 and beats the file's 2. In the third there is no main file, and ".tmp" beats the
    // backup's 2.
    const Case cases[] = {
        {"while writing the new copy",
         [](const std::string& f) { writeFile(f + ".tmp", readFile(f).substr(0, 20)); }, 3, 1},
        {"after the new copy was written",
         [](const std::string& f) {
             fs::rename(f, f + ".tmp"); // the new copy, complete
             fs::rename(f + ".bak", f); // the file still holds the older save
         },
         3, 0},
        {"between moving the file aside and putting the new copy in place",
         [](const std::string& f) { fs::rename(f, f + ".tmp"); }, 3, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.file("prefs.dat");
        threeSaves(file);
        c.arrange(file);
        Log log;
        FilePreferences p(file, &log);
        EXPECT_EQ(p.getInt("A"), c.expected) << c.instant;
        EXPECT_EQ(log.count(Log::Level::Error), c.errors) << c.instant;
        if (c.errors) {
            EXPECT_TRUE(log.contains(file + ".tmp is damaged", Log::Level::Error)) << c.instant;
        }
    }
}

TEST(Store, AFailedWriteIsNotCountedAsDurableAndIsReported) {
    TempDir dir;
    // A regular file where a folder is needed blocks creating anything below it, even for root,
    // which permissions would not do.
    writeFile(dir.file("blocker"), "a file where the store's folder should be");
    Log log;
    FilePreferences p(dir.file("blocker/prefs.dat"), &log);
    p.setInt("Coins", 1);
    p.save();
    p.flush(); // returns even though nothing could be written
    // The generation counts completed writes, so a failed one leaves it at 0. Code that waits for
    // progress would otherwise take lost data for saved.
    EXPECT_EQ(p.durableGeneration(), 0u);
    p.setInt("Coins", 2);
    p.save();
    // No second flush is needed before this check: the first attempt had already failed by the
    // time `flush` returned.
    EXPECT_TRUE(log.contains("could not be written", Log::Level::Error));
}

TEST(Store, ReadsAFileWrittenByTheFirstReleaseOfTheStore) {
    // Byte for byte what the store wrote before its checksum came from zlib.
    TempDir dir;
    const std::string file = dir.file("prefs.dat");
    // The layout is a header, the generation, one line per value (i or f, key, value), then "end"
    // with the number of values, 5 here, and the checksum. Keys are percent-escaped:
    // "skin%202%2F%C3%A9" is "skin", a space, "2", a slash and the two UTF-8 bytes of é. Changing
    // this format would make existing players' files unreadable.
    writeFile(file, "zelvora-prefs 1\ngeneration 1\ni Coins 1234\ni Score -7\nf Tiny 1e-30\n"
                    "f Volume 0.349999994\ni skin%202%2F%C3%A9 1\nend 5 b2525488\n");
    Log log;
    FilePreferences p(file, &log);
    EXPECT_EQ(log.count(Log::Level::Error), 0u);
    EXPECT_EQ(p.getInt("Coins"), 1234);
    EXPECT_EQ(p.getInt("Score"), -7);
    EXPECT_EQ(p.getFloat("Tiny"), 1e-30f);
    // 0.349999994 is the nearest float to 0.35 written with nine significant digits, enough to
    // read back the identical float.
    EXPECT_EQ(p.getFloat("Volume"), 0.35f);
    EXPECT_EQ(p.getInt("skin 2/\xc3\xa9"), 1);
    // Written again, the same values give the same checksum.
    p.setInt("Coins", 1235);
    // Setting another value and then the old one again marks the store as changed while its values
    // match those loaded. Setting 1234 alone would be no change, and the save would write nothing.
    p.setInt("Coins", 1234);
    p.save();
    p.flush();
    const std::string again = readFile(file);
    EXPECT_NE(again.find("\ngeneration 2\n"), std::string::npos) << again;
    std::map<std::string, Preferences::Value> values;
    std::string why;
    // Parsing the new text directly tests the file just written, with no backup that could step in
    // and hide a bad one.
    EXPECT_TRUE(FilePreferences::parse(again, values, why)) << why;
}

TEST(Store, EveryDamagedCopyIsReportedByName) {
    struct Case {
        const char* layout;
        std::vector<std::pair<const char*, const char*>> files; ///< suffix, content ("" = absent)
        std::vector<const char*> reported;                      ///< suffixes named in the log
        bool startsEmpty;
    };
    const std::string good = "zelvora-prefs 1\ngeneration 1\ni A 1\nend 1 ";
    const Case cases[] = {
        {"no file, damaged backup", {{".bak", "junk"}}, {".bak"}, true},
        {"no file, damaged new copy", {{".tmp", "zelvora-prefs 1\ngener"}}, {".tmp"}, true},
        {"all three damaged", {{"", "x"}, {".tmp", "y"}, {".bak", "z"}}, {"", ".tmp", ".bak"}, true},
        {"damaged new copy beside a good file", {{"", "GOOD"}, {".tmp", "cut"}}, {".tmp"}, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.file("prefs.dat");
        {
            // The good text is made by the store itself and saved once, so there is no backup yet.
            // After the file is removed the folder is clean, and each layout contains just the
            // copies it names.
            FilePreferences p(file);
            p.setInt("A", 1);
            p.save();
        }
        const std::string goodText = readFile(file);
        fs::remove(file);
        // "GOOD" is a marker replaced by the real text; other content is written as it stands. The
        // suffix is appended to the file's path, so an empty suffix means the main file.
        for (const auto& [suffix, content] : c.files)
            writeFile(file + suffix, std::string(content) == "GOOD" ? goodText : content);
        Log log;
        FilePreferences p(file, &log);
        EXPECT_EQ(p.values().empty(), c.startsEmpty) << c.layout;
        // The count is exact, so "starting empty" has to be part of a damage report and not an
        // extra error line. Three damaged copies give three errors, not four.
        EXPECT_EQ(log.count(Log::Level::Error), c.reported.size()) << c.layout;
        for (const char* suffix : c.reported)
            EXPECT_TRUE(
                log.contains("Preferences file " + file + suffix + " is damaged (", Log::Level::Error))
                << c.layout << ": " << suffix;
        if (c.startsEmpty) {
            EXPECT_TRUE(log.contains("starting empty", Log::Level::Error)) << c.layout;
        }
    }
}

TEST(Store, ACopyThatCannotBeReadIsNeverReplacedAndTheRunSavesNothing) {
    // A folder in the file's place cannot be read, by anyone (permissions do not stop root).
    for (const char* suffix : {"", ".tmp", ".bak"}) {
        TempDir dir;
        const std::string file = dir.file("prefs.dat");
        twoGenerations(file); // the file holds 2, the backup 1
        const std::string blocked = file + suffix;
        // This is the copy that stays readable: the file (A = 2) when the backup is blocked,
        // otherwise the backup (A = 1). It is compared again at the end to show that the run left
        // it alone.
        const std::string kept = readFile(std::string(suffix) == ".bak" ? file : file + ".bak");
        // There is no ".tmp" after two finished saves; removing a path that does not exist is not
        // an error.
        fs::remove(blocked);
        fs::create_directory(blocked);
        // A file inside serves as a witness: if the store cleared the folder away or put a new one
        // there, this content would be gone.
        writeFile(blocked + "/inside", "still here");
        {
            Log log;
            FilePreferences p(file, &log);
            // A copy that cannot be read may hold newer values than those that loaded. Writing
            // could destroy them, so the store keeps working in memory and gives up saving for
            // this run.
            EXPECT_TRUE(p.readOnly()) << suffix;
            EXPECT_TRUE(log.contains(blocked + " cannot be read", Log::Level::Error)) << suffix;
            EXPECT_TRUE(p.allSaved()) << suffix << ": nothing changed yet";
            p.setInt("A", 50);
            p.save();
            p.flush();
            // `flush` must return here and not wait for a write that will never come, and the
            // unsaved change has to stay visible to the caller.
            EXPECT_FALSE(p.allSaved()) << suffix;
        }
        EXPECT_TRUE(fs::is_directory(blocked)) << suffix;
        EXPECT_EQ(readFile(blocked + "/inside"), "still here") << suffix;
        EXPECT_EQ(readFile(std::string(suffix) == ".bak" ? file : file + ".bak"), kept) << suffix;
        // A read-only run must not leave a new copy behind. The ".tmp" case is exempt because
        // there the path is the blocking folder itself.
        EXPECT_FALSE(fs::exists(file + ".tmp") && std::string(suffix) != ".tmp") << suffix;
    }
}

namespace {

/// Three saves, then the files as a kill just after the fourth save's new copy was complete
/// leaves them: the newest state (A = 4) lives only in ".tmp".
void newestOnlyInTheNewCopy(const std::string& file) {
    twoGenerations(file);
    {
        FilePreferences p(file);
        p.setInt("A", 3);
        p.save();
        // Flushing between the saves gives 3 its own write, so the backup holds 3 when closing the
        // store has written 4.
        p.flush();
        p.setInt("A", 4);
        p.save();
    }
    fs::rename(file, file + ".tmp");
    // Now ".tmp" holds 4, the file holds 3 and there is no backup.
    fs::rename(file + ".bak", file);
}

} // namespace

TEST(Store, ARecoveredNewCopyOutlivesTheFirstWriteAfterIt) {
    struct Case {
        const char* fault; ///< the step of the first write that fails or dies
        bool dies;         ///< killed there, rather than the disk refusing
    };
    // The steps are named as the store passes them to its hook. The refused ones leave the process
    // running, so closing the store is tested as well; the others end it on the spot.
    const Case cases[] = {
        {"write", false}, {"rename", false}, {"write", true}, {"backup", true}, {"rename", true}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.file("prefs.dat");
        // If the next write simply reused ".tmp" for its own text, a fault at the wrong moment
        // would destroy the one copy with A = 4 and leave 3 from the file. The store has to secure
        // the recovered copy before it writes there.
        newestOnlyInTheNewCopy(file);
        const std::string step = c.fault;
        const bool dies = c.dies;
        auto run = [&] {
            // The hook is asked before each step: true lets the step go on, false makes it fail as
            // if the disk had refused.
            FilePreferences p(file, nullptr, [&](std::string_view at) {
                if (at != step) return true;
                // `_exit` runs no destructors, so the store gets no chance to finish its write on
                // closing, just as in a kill. Status 0 tells the parent that the wanted step was
                // reached.
                if (dies) _exit(0);
                return false;
            });
            p.setInt("Other", 1);
            p.save();
            p.flush();
        };
        if (c.dies) {
            // The store is opened inside `run`, after the fork, because a writer thread started
            // before it would not exist in the child.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                run();
                // Reached when the step never came up. The status of 1 fails the parent's check,
                // so a renamed step cannot make the case pass without testing anything.
                _exit(1);
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "never reached " << step;
        } else {
            run();
        }
        Log log;
        FilePreferences p(file, &log);
        EXPECT_EQ(p.getInt("A"), 4) << c.fault << (c.dies ? " (killed)" : " (failed)");
    }
}

// ---------------------------------------------------------------- killed at random instants

namespace {

/// Parses "durable N" lines from `text`; returns the largest N, or `best`.
int largestDurable(const std::string& text, int best) {
    std::istringstream in(text);
    std::string word;
    int n;
    // Reading stops at the first pair that does not parse, such as a last line cut by the kill. A
    // number cut short does no harm: "durable 12" left from "durable 123" is a smaller claim, and
    // still a true one.
    while (in >> word >> n)
        if (word == "durable") best = std::max(best, n);
    return best;
}

/// Runs prefs_stress (`writer`: "thread" or "in-frame") and kills it at random instants.
void survivesBeingKilledAtRandomInstants(const char* writer) {
    SCOPED_TRACE(std::string("writer ") + writer);
    const std::string tool = std::string(ZV_BIN_DIR) + "/prefs_stress";
    ASSERT_TRUE(fs::exists(tool)) << tool;
    TempDir dir;
    const std::string file = dir.file("prefs.dat");
    // The fixed seed repeats the same delays in each run, although the scheduler still decides
    // which step a kill hits.
    Random random(20260101);
    // This carries over between rounds because they share one file: a value reported durable in
    // round 3 must still be there, or be surpassed, in round 20.
    int lastDurable = 0;
    int firstDurable = -1;
    for (int round = 0; round < 30; ++round) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            // On success this never returns, and the writer's standard output now goes into the
            // pipe. If it fails, the child exits with 127, which the signal check below catches.
            execl(tool.c_str(), tool.c_str(), file.c_str(), writer, static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent must give up its own write end. Otherwise the pipe would never report its
        // end, and the draining loop after the kill would block forever.
        close(out[1]);
        // Let it run for a random while, reading what it reports, then kill it mid-stride.
        std::string reported;
        const auto killAt =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(random.range(15, 160));
        char buf[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                killAt - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd pfd{out[0], POLLIN, 0};
            // A timeout or an interrupted call goes back to the top, where the remaining time is
            // worked out again and ends the loop once it is used up.
            if (poll(&pfd, 1, int(left.count())) <= 0) continue;
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            reported.append(buf, size_t(n));
        }
        // SIGKILL cannot be caught, so the writer has no chance to tidy up or finish a write.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // A writer that crashed or exited before the kill would make the round meaningless, so it
        // must have died by a signal.
        EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer ended by itself";
        // Reports sent before the kill stay in the pipe after the writer is gone. They are
        // promises as well, and skipping them would make the check below weaker.
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) reported.append(buf, size_t(n));
        close(out[0]);
        lastDurable = largestDurable(reported, lastDurable);
        if (firstDurable < 0 && lastDurable > 0) firstDurable = lastDurable;

        Log log;
        FilePreferences store(file, &log);
        const int counter = store.getInt("Counter");
        // The file may be ahead of the report, never behind it: with 41 reported, 42 on disk is
        // fine, since the kill can fall between the write and its message, but 40 is a lost save.
        EXPECT_GE(counter, lastDurable) << "round " << round << ": a value reported durable was lost";
        // The writer keeps "Half" at half the counter, so a counter of 7 needs 3.5. A file mixing
        // two saves would break the relation. Before the first completed save both read as 0,
        // which also fits.
        EXPECT_EQ(store.getFloat("Half"), float(counter) / 2)
            << "round " << round << ": keys from different saves";
        int mixed = 0;
        // The default is the counter itself, so a round killed before anything was saved counts no
        // mismatch. The hundred keys make the file longer, which widens the window for a kill in
        // the middle of writing.
        for (int k = 0; k < 100; ++k) mixed += store.getInt("Fill_" + std::to_string(k), counter) != counter;
        EXPECT_EQ(mixed, 0) << "round " << round << ": keys from different saves";
        // A kill in the middle of writing the new copy leaves it cut short, which is reported.
        for (const Log::Line& line : log.lines())
            EXPECT_NE(line.text.find(file + ".tmp is damaged"), std::string::npos)
                << "round " << round << ": " << line.text;
    }
    // Without this the test could pass with a writer that never got anything onto the disk after
    // the first round.
    EXPECT_GT(lastDurable, firstDurable) << "the writer should have made progress across the rounds";
}

} // namespace

TEST(StoreDurability, SurvivesBeingKilledAtRandomInstants) {
    survivesBeingKilledAtRandomInstants("thread");
    // Both writers share the same file steps but run them at different times, so each gets its own
    // folder and its own thirty rounds.
    survivesBeingKilledAtRandomInstants("in-frame"); // the web build's writer
}

TEST(StoreInFrame, ASaveIsOnDiskWhenItReturnsWithTheBackupBesideIt) {
    TempDir dir;
    const std::string file = dir.file("prefs.dat");
    FilePreferences p(file, nullptr, {}, FilePreferences::Writer::InFrame);
    for (int coins = 1; coins <= 3; ++coins) {
        p.setInt("Coins", coins);
        p.save();
        // The store starts at generation 0 and each pass changes the value, so the generation
        // equals `coins` as soon as `save` returns. A threaded writer could still be behind here.
        EXPECT_EQ(p.durableGeneration(), uint64_t(coins)) << "no flush needed";
        EXPECT_TRUE(p.allSaved());
        // A second store reads the same file while the first is open. It changes nothing, so it
        // has nothing to write when it closes.
        FilePreferences reader(file);
        EXPECT_EQ(reader.getInt("Coins"), coins);
    }
    // The new copy was renamed into place, which leaves no ".tmp" behind.
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    FilePreferences backup(file + ".bak");
    // The last save wrote 3, so the backup holds the save before it.
    EXPECT_EQ(backup.getInt("Coins"), 2);
}

TEST(StoreInFrame, AFailedStepIsReportedAtOnceAndTheNextSaveWritesAgain) {
    for (const char* step : {"write", "backup", "rename"}) {
        TempDir dir;
        const std::string file = dir.file("prefs.dat");
        twoGenerations(file);
        Log log;
        bool refuse = true;
        // `refuse` is captured by reference, so the same store meets a failing disk first and a
        // working one later.
        FilePreferences p(file, &log, [&](std::string_view at) { return !(refuse && at == step); },
                          FilePreferences::Writer::InFrame);
        p.setInt("A", 3);
        p.save();
        const bool backupOnly = std::string_view(step) == "backup"; // skipped, not fatal: the rename goes on
        // Losing the backup step costs the older copy, not the new values, so it does not count as
        // a failed write. A refused "write" or "rename" keeps the new values off the disk.
        EXPECT_EQ(p.writeFailed(), !backupOnly) << step;
        EXPECT_EQ(log.contains("could not be written", Log::Level::Error), !backupOnly) << step;
        refuse = false;
        p.save(); // nothing changed, but the failed write is owed
        // In the backup case nothing was owed and this save had nothing to do; in the other two it
        // repeated the write. Both ways must end with all values on disk.
        EXPECT_FALSE(p.writeFailed()) << step;
        EXPECT_TRUE(p.allSaved()) << step;
        FilePreferences reader(file);
        EXPECT_EQ(reader.getInt("A"), 3) << step;
    }
}

TEST(StorePaced, TheFirstChangeIsWrittenAtOnceAndTheNextOnesTogetherAfterThePace) {
    TempDir dir;
    const std::string file = dir.file("prefs.dat");
    FilePreferences p(file, nullptr, {}, FilePreferences::Writer::Paced);
    p.setInt("Coins", 1);
    p.save();
    EXPECT_EQ(p.durableGeneration(), 1u) << "a change after a quiet spell goes at once";
    // Changes saved every frame within the pace wait for it, and then go in one write.
    for (int coins = 2; coins <= 5; ++coins) {
        p.setInt("Coins", coins);
        p.save();
    }
    const bool stillWaiting = p.durableGeneration() == 1u;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (p.durableGeneration() == 1u && std::chrono::steady_clock::now() < giveUp) {
        EXPECT_FALSE(p.allSaved()) << "a change waiting for the pace is not saved yet";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        p.save(); // the next frame's save
    }
    EXPECT_EQ(p.durableGeneration(), stillWaiting ? 2u : 5u) << "the waiting changes went in one write";
    EXPECT_TRUE(p.allSaved());
    EXPECT_EQ(FilePreferences(file).getInt("Coins"), 5);
    // flush writes at once, whatever the pace.
    p.setInt("Coins", 6);
    p.save();
    p.setInt("Coins", 7);
    p.flush();
    EXPECT_TRUE(p.allSaved());
    EXPECT_EQ(FilePreferences(file).getInt("Coins"), 7);
}

TEST(Store, AWriteNobodySavesReachesTheDiskByItself) {
    class Purchase final : public ComponentOf<Purchase> {
    public:
        void update() override {
            if (time().frameCount == 1) prefs().setInt("Skin_3", 1); // no save follows
        }
    };
    Harness h{[](World& w) { w.create("Shop").add<Purchase>(); }};
    const uint64_t before = h.store().durableGeneration();
    // One frame is enough: the component changes the value during it, and the store has to pass
    // the change to its writer without a save from the game code.
    h.step();
    // Wait for the writer without asking the store to flush: the frame handed the change over.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The time limit turns a write that never happens into a failed check and not an endless loop.
    while (h.store().durableGeneration() == before && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(h.store().durableGeneration(), before);
    FilePreferences onDisk(h.dataDir() + "/prefs.dat");
    EXPECT_EQ(onDisk.getInt("Skin_3"), 1);
}

// ---------------------------------------------------------------- damaged copies are kept

namespace {

/// The "<file>.damaged-N" copies in the store's folder, by name, with their contents.
std::map<std::string, std::string> setAside(const std::string& file) {
    std::map<std::string, std::string> kept;
    const std::string prefix = fs::path(file).filename().string() + ".damaged-";
    // `rfind` limited to position 0 tests whether the name starts with the prefix. The folder is
    // listed in no fixed order; the map sorts the result by path.
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            kept[entry.path().string()] = readFile(entry.path().string());
    return kept;
}

/// The texts of three saves of "A" = 1, 2, 3 (generations 1 to 3), as the store wrote them.
std::vector<std::string> threeGoodTexts() {
    TempDir dir;
    const std::string file = dir.file("prefs.dat");
    FilePreferences p(file);
    std::vector<std::string> texts;
    for (int a = 1; a <= 3; ++a) {
        p.setInt("A", a);
        p.save();
        // Each text is read back before the next save, so the flush must finish first, or the same
        // generation could be read twice or not at all.
        p.flush();
        texts.push_back(readFile(file));
    }
    return texts;
}

} // namespace

TEST(Store, EveryLayoutOfDamagedCopiesKeepsThemAsideAndTellsALostNewestCopy) {
    // Each copy missing, good or damaged: the backup holds A = 1, the file A = 2, the new copy
    // A = 3, as a kill at some instant of a save leaves them. The newest good copy loads; every
    // damaged one is moved aside, byte for byte, and no later write touches it; the newest
    // progress is lost when a damaged copy is newer than the one that loaded.
    const std::vector<std::string> good = threeGoodTexts();
    enum State { Missing, Good, Damaged };
    const char* suffixes[] = {".bak", "", ".tmp"}; // oldest first
    for (int layout = 0; layout < 27; ++layout) {
        // The layout number is read as three base-3 digits, backup first. Layout 14 gives 14 % 3 =
        // 2, 14 / 3 % 3 = 1 and 14 / 9 = 1: a damaged backup beside a good file and a good new
        // copy. Counting to 27 covers each combination once.
        const State states[3] = {State(layout % 3), State(layout / 3 % 3), State(layout / 9)};
        std::string name;
        for (int age = 0; age < 3; ++age)
            name += std::string(age ? ", " : "") + "prefs.dat" + suffixes[age] + " " +
                    (states[age] == Missing ? "missing"
                     : states[age] == Good  ? "good"
                                            : "damaged");
        TempDir dir;
        const std::string file = dir.file("prefs.dat");
        int loaded = 0, damagedCount = 0;
        bool lost = false;
        std::vector<std::string> damagedTexts, texts(3);
        // Going from oldest to newest works out the expected result. A good backup and a damaged
        // file give `loaded` 1 and `lost` true; a good ".tmp" on top of them changes that to 3 and
        // false.
        for (int age = 0; age < 3; ++age) {
            if (states[age] == Missing) continue;
            std::string text = good[size_t(age)];
            // The new copy gets a changed digit and is not cut short, because a cut ".tmp" counts
            // as a save that never finished and would not mean lost progress.
            if (states[age] == Damaged) {
                // One digit changed (the checksum no longer matches), or the copy cut short.
                text =
                    age == 1 ? text.substr(0, text.size() / 2) : text.replace(text.find("i A ") + 4, 1, "9");
                damagedTexts.push_back(text);
                ++damagedCount;
                lost = true; // newer than anything good so far
            } else {
                loaded = age + 1;
                lost = false;
            }
            writeFile(file + suffixes[age], text);
            texts[size_t(age)] = text;
        }
        {
            Log log;
            FilePreferences p(file, &log);
            EXPECT_FALSE(p.readOnly()) << name;
            EXPECT_EQ(p.hasKey("A") ? p.getInt("A") : 0, loaded) << name;
            EXPECT_EQ(p.newestLost(), lost) << name;
            EXPECT_EQ(log.count(Log::Level::Error), size_t(damagedCount)) << name;
            EXPECT_EQ(log.contains("newest progress is lost", Log::Level::Error), lost) << name;
            for (int age = 0; age < 3; ++age)
                if (states[age] == Damaged) {
                    EXPECT_TRUE(log.contains(file + suffixes[age] + " is damaged (", Log::Level::Error))
                        << name;
                    // The path may be in use again if the store has put a recovered copy there, so
                    // finding a file is no failure; finding the damaged text still in it is.
                    EXPECT_FALSE(fs::exists(file + suffixes[age]) &&
                                 readFile(file + suffixes[age]) == texts[size_t(age)])
                        << name << ": not moved aside";
                }
            EXPECT_TRUE(log.contains("kept as " + file + ".damaged-1", Log::Level::Error) ==
                        (damagedCount > 0))
                << name;
            // This write runs through the normal save steps after recovery, which is where a
            // damaged copy could be overwritten.
            p.setInt("B", layout);
            p.save();
            p.flush();
            EXPECT_TRUE(p.allSaved()) << name;
        }
        std::map<std::string, std::string> kept = setAside(file);
        ASSERT_EQ(kept.size(), size_t(damagedCount)) << name;
        std::vector<std::string> keptTexts;
        for (const auto& [aside, text] : kept) keptTexts.push_back(text);
        // The kept copies come in order of their names and the expected ones from oldest to
        // newest, so both are sorted before they are compared.
        std::sort(keptTexts.begin(), keptTexts.end());
        std::sort(damagedTexts.begin(), damagedTexts.end());
        EXPECT_EQ(keptTexts, damagedTexts) << name << ": a damaged copy was changed";
        Log log;
        FilePreferences again(file, &log);
        // Once moved aside, damaged copies no longer take part in loading, so a second start must
        // not report the same loss again.
        EXPECT_EQ(log.count(Log::Level::Error), 0u) << name;
        EXPECT_FALSE(again.newestLost()) << name;
        // Layout 0 stores "B" as 0. The default of -1 tells that apart from a missing key.
        EXPECT_EQ(again.getInt("B", -1), layout) << name;
        EXPECT_EQ(again.hasKey("A") ? again.getInt("A") : 0, loaded) << name;
    }
}

TEST(Store, ANameForADamagedCopyIsNeverUsedTwice) {
    TempDir dir;
    const std::string file = dir.file("prefs.dat");
    writeFile(file + ".damaged-7", "kept by an earlier run");
    // A suffix that is not a number must neither be counted nor overwritten.
    writeFile(file + ".damaged-x", "not one of ours");
    for (const char* damage : {"first", "second"}) {
        writeFile(file, damage);
        // Opening the store is enough to move the damaged file aside; no save is needed. The next
        // name follows the highest number present, so 7 leads to 8 and then 9.
        FilePreferences p(file);
        EXPECT_TRUE(p.newestLost()) << damage;
    }
    EXPECT_EQ(readFile(file + ".damaged-7"), "kept by an earlier run");
    EXPECT_EQ(readFile(file + ".damaged-8"), "first");
    EXPECT_EQ(readFile(file + ".damaged-9"), "second");
    EXPECT_EQ(readFile(file + ".damaged-x"), "not one of ours");
    // With 9 gone the highest number left is 8. The names come from what is in the folder, not
    // from a counter the store remembers.
    fs::remove(file + ".damaged-9");
    writeFile(file, "third");
    { FilePreferences p(file); }
    EXPECT_EQ(readFile(file + ".damaged-9"), "third") << "the highest number there, plus one";
}

TEST(Store, ADamagedCopyThatCannotBeMovedAsideIsLeftAndNothingIsWritten) {
    TempDir dir;
    const std::string file = dir.file("prefs.dat");
    twoGenerations(file); // the file holds 2, the backup 1
    writeFile(file, "damaged");
    {
        Log log;
        // The hook refuses nothing but moving aside. The writing steps would be allowed, so it is
        // the read-only state that keeps the file untouched below.
        FilePreferences p(file, &log, [](std::string_view step) { return step != "aside"; });
        EXPECT_TRUE(p.readOnly());
        EXPECT_TRUE(p.newestLost());
        EXPECT_EQ(p.getInt("A"), 1);
        EXPECT_TRUE(log.contains("could not be moved aside", Log::Level::Error));
        p.setInt("A", 5);
        p.save();
        p.flush();
        // The change to 5 lives in memory alone. Writing it would have replaced the damaged copy,
        // the last trace of the newer progress.
        EXPECT_FALSE(p.allSaved());
    }
    EXPECT_EQ(readFile(file), "damaged");
    EXPECT_TRUE(setAside(file).empty());
}

TEST(Store, ANewCopyCutShortIsASaveThatNeverFinishedAndLosesNothingSaved) {
    // What a kill while writing ".tmp" leaves: nothing, part of the header, part of the entries,
    // everything but the end of the closing line.
    const std::string whole = threeGoodTexts()[2];
    struct Case {
        const char* what;
        std::string tmp;
        bool lost;
    };
    // What counts is whether the text reaches its end. Cutting three bytes takes the line break
    // and two checksum digits, so the save was never finished and nothing was promised. The last
    // case has its closing line in full, so it was a finished save whose value is gone.
    const Case cases[] = {
        {"empty", "", false},
        {"part of the header", whole.substr(0, 8), false},
        {"part of the entries", whole.substr(0, whole.find("i A ")), false},
        {"the closing line cut", whole.substr(0, whole.size() - 3), false},
        {"whole but one digit changed", std::string(whole).replace(whole.find("i A ") + 4, 1, "9"), true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.file("prefs.dat");
        twoGenerations(file);
        writeFile(file + ".tmp", c.tmp);
        Log log;
        FilePreferences p(file, &log);
        // The main file supplies 2 in each case, so the backup's 1 must not be used although a
        // damaged copy is present.
        EXPECT_EQ(p.getInt("A"), 2) << c.what;
        EXPECT_EQ(p.newestLost(), c.lost) << c.what;
        EXPECT_EQ(log.contains("never finished", Log::Level::Error), !c.lost) << c.what;
        EXPECT_EQ(readFile(file + ".damaged-1"), c.tmp) << c.what << ": kept all the same";
        EXPECT_FALSE(fs::exists(file + ".tmp")) << c.what;
    }
}
