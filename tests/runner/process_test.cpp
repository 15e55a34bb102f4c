// The real `zelvora --headless` as a child process, in a temporary data folder.
#include "platform/png.h"
#include "tests/runner/runner_support.h"

#include <cmath>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

// Starts the built binary as a child process and judges it from outside: by its exit status, its
// two output streams and the files it leaves in the test's folder. Tests write a script of timed
// actions, one JSON object per line, pass it with `--script`, and read back the one-line JSON
// summary or the trace. Runs within one test share a data folder, so a test that needs a blank
// start removes that folder before each run. Bad input is expected to end in status 2 with one
// error line and no summary.
extern char** environ;

using namespace zv::test;
using zv::app::JsonValue;

namespace {

// `status` keeps -1 when the process could not be started. No finished run gives that value: exit
// codes are 0 to 255, and a death by signal is stored as 128 plus its number.
struct Outcome {
    int status = -1;
    std::string out, err;
    /// The lines written to standard error.
    std::vector<std::string> errLines() const {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < err.size()) {
            // A last line without a line break still counts, while a final break adds no empty
            // line: "a\nb\n" gives two lines, because `start` is then 4, the size of the text. An
            // empty line in the middle is kept.
            size_t end = err.find('\n', start);
            if (end == std::string::npos) end = err.size();
            lines.push_back(err.substr(start, end - start));
            // After an unfinished last line this is one past the size, which ends the loop as
            // well.
            start = end + 1;
        }
        return lines;
    }
};

class Zelvora : public RunnerTest {
protected:
    /// Runs `zelvora --headless --data-dir <folder>/data ARGS...`.
    Outcome run(std::vector<std::string> args) {
        std::string binary = std::string(ZV_BIN_DIR) + "/zelvora";
        std::vector<std::string> all = {binary, "--headless", "--data-dir", dataDir()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of `all`, so `all` must not grow or go away between
        // here and the spawn.
        for (std::string& a : all) argv.push_back(a.data());
        // The argument array has to end in a null pointer, as for `main`.
        argv.push_back(nullptr);
        // Files take the output instead of pipes, so a child that prints a lot cannot block on a
        // full pipe while the parent waits for it. O_TRUNC clears what an earlier run in the same
        // test wrote.
        std::string outPath = path("stdout.txt"), errPath = path("stderr.txt");
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        Outcome o;
        // The error number is the return value, not `errno`. After a failure there is no child to
        // wait for, hence the early return below.
        int spawned = posix_spawn(&pid, binary.c_str(), &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        EXPECT_EQ(spawned, 0) << "cannot start " << binary;
        if (spawned != 0) return o;
        int status = 0;
        // Blocks until the child has ended, so both files are complete when they are read. It also
        // reaps the process.
        waitpid(pid, &status, 0);
        // A killed process gets the shell's form, for example 139 for signal 11, so a crash is not
        // mistaken for an orderly status 2.
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        o.out = readFile(outPath);
        o.err = readFile(errPath);
        return o;
    }
    std::string dataDir() const { return path("data"); }
    /// The summary a successful run printed: exactly one JSON line.
    JsonValue summary(const Outcome& o) {
        // The checks are EXPECT because ASSERT does not compile in a function that returns a
        // value. After a failure the text is still parsed, and the caller gets whatever came of
        // it.
        EXPECT_EQ(o.status, 0) << o.err;
        // The first line break must also be the last character: "{}\n" has it at 2 with size 3,
        // whereas "{}\n{}\n" has it at 2 with size 6 and fails.
        EXPECT_TRUE(!o.out.empty() && o.out.back() == '\n' && o.out.find('\n') == o.out.size() - 1) << o.out;
        return parse(o.out.substr(0, o.out.find('\n')));
    }
};

} // namespace

TEST_F(Zelvora, HelpPrintsTheUsage) {
    Outcome o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("--script FILE"), std::string::npos);
    EXPECT_FALSE(storeExists(dataDir()));
}

TEST_F(Zelvora, TheSameSeedAndScriptGiveTheSameTraceTwice) {
    std::string script = write("script.jsonl", R"({"at":0.5,"do":"drag","dx":40,"dy":10}
{"at":1,"do":"touch","phase":"began"}
{"at":1.2,"do":"drag","dx":-80,"dy":0}
{"at":1.3,"do":"touch","phase":"ended"}
)");
    auto once = [&](const char* trace, const char* seed) {
        // The store of the run before would otherwise be an input to this one, and the two would
        // no longer start alike.
        std::filesystem::remove_all(dataDir());
        return summary(run({"--scene", "Level", "--seconds", "5", "--seed", seed, "--script", script,
                            "--trace", path(trace), "--autoplay"}));
    };
    JsonValue a = once("a.jsonl", "7"), b = once("b.jsonl", "7");
    std::string first = readFile(path("a.jsonl"));
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, readFile(path("b.jsonl")));
    for (const char* field : {"frames", "gameSeconds", "score", "coins", "x", "y"}) {
        const JsonValue *x = a.find(field), *y = b.find(field);
        ASSERT_TRUE(x && y) << field;
        // A field can be null, as the drag test allows for "x", so the type is compared too; equal
        // numbers alone would not tell null from a value.
        EXPECT_EQ(x->type, y->type) << field;
        EXPECT_EQ(x->number, y->number) << field;
    }
    // Five seconds at 60 frames a second.
    EXPECT_EQ(number(a, "frames"), 300);
    once("c.jsonl", "8");
    EXPECT_NE(first, readFile(path("c.jsonl"))) << "the seed places the first formation";
    if (!a.find("storeScore")->isNull()) {
        EXPECT_TRUE(storeExists(dataDir())) << "the store is flushed at exit";
    }
}

TEST_F(Zelvora, ADragOfAHundredPixelsMovesTheAircraftHalfAUnit) {
    // The same run without a drag is the baseline, so the difference below is the drag alone: 100
    // pixels at 0.005 units each make 0.5.
    JsonValue still = summary(run({"--scene", "Level", "--seconds", "1"}));
    ASSERT_TRUE(still.find("x") && !still.find("x")->isNull()) << "no aircraft in the Level scene";
    std::string script = write("drag.jsonl", R"({"at":0.5,"do":"drag","dx":100,"dy":0})");
    JsonValue dragged = summary(run({"--scene", "Level", "--seconds", "1", "--script", script}));
    EXPECT_NEAR(number(dragged, "x") - number(still, "x"), 0.5, 1e-5);
    EXPECT_NEAR(number(dragged, "y"), number(still, "y"), 1e-5);
    EXPECT_EQ(number(dragged, "lives"), number(still, "lives"));
    EXPECT_GE(number(dragged, "weaponLevel"), 1);
}

TEST_F(Zelvora, PausingTheLevelDoesNotSlowTheTracesTime) {
    std::string script = write("pause.jsonl", R"({"at":0.5,"do":"press","object":"Paused"})");
    Outcome o = run({"--scene", "Level", "--seconds", "2", "--script", script, "--trace", path("t.jsonl")});
    ASSERT_EQ(o.status, 0) << o.err; // a missing pause button fails the run
    JsonValue s = summary(o);
    // The press at 0.5 s freezes game time near 0.5, although the run goes on to 2 s.
    EXPECT_LT(number(s, "gameSeconds"), 0.6) << "the pause stopped game time";
    bool pressed = false;
    for (const JsonValue& e : readJsonLines(path("t.jsonl"))) {
        // Compared exactly: the time has to be the frame count divided by 60, unaffected by the
        // pause.
        EXPECT_EQ(number(e, "time"), number(e, "frame") / 60.0);
        if (text(e, "ev") == "press" && text(e, "object") == "Paused") {
            pressed = true;
            // 0.5 s times 60 frames.
            EXPECT_EQ(number(e, "frame"), 30);
        }
    }
    // Without this the loop would also pass on an empty trace.
    EXPECT_TRUE(pressed);
}

TEST_F(Zelvora, AScreenshotIsAPictureOfTheScreenWhereTheWindowIsBuilt) {
    std::string shot = path("shot.png");
    // The path goes into the JSON unescaped, so it must hold no quote or backslash.
    std::string script = write("shot.jsonl", R"({"at":0.5,"do":"screenshot","file":")" + shot + R"("})");
    Outcome o = run({"--seconds", "1", "--script", script});
#ifndef ZV_HAVE_WINDOW
    // A build without the window has to refuse the screenshot action; the checks of the picture do
    // not apply to it.
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("renderer"), std::string::npos) << o.err;
    return;
#endif
    summary(o);
    zv::RgbImage image;
    ASSERT_TRUE(zv::readPng(shot, image));
    EXPECT_EQ(image.width, 1125) << "the phone screen the runner gives the game";
    EXPECT_EQ(image.height, 2000);
}

TEST_F(Zelvora, EachBadInputIsOneErrorLineWithStatusTwoAndNoStore) {
    struct Case {
        const char* what;
        std::string script; ///< written to s.jsonl when not empty
        std::vector<std::string> args;
        std::vector<std::string> mentions; ///< every one appears in the error line
    };
    const std::string s = path("s.jsonl");
    // Script errors are expected as `path:line`, counted from 1 with blank lines included: the
    // malformed line follows two empty ones and is reported as 3. In "line break in a name" the
    // raw string holds a JSON escape, which decodes to a real break; the message has to show it as
    // backslash and n again, or the error would take two lines.
    const std::vector<Case> cases = {
        {"unknown action",
         "{\"at\":1,\"do\":\"drag\"}\n{\"at\":2,\"do\":\"jump\"}",
         {"--script", s},
         {s + ":2", "\"do\"", "jump"}},
        {"missing time", R"({"do":"quit"})", {"--script", s}, {s + ":1", "\"at\""}},
        {"negative time", R"({"at":-1,"do":"quit"})", {"--script", s}, {s + ":1", "\"at\""}},
        {"mistyped field", R"({"at":1,"do":"drag","dx":"far"})", {"--script", s}, {s + ":1", "\"dx\""}},
        {"unknown field", R"({"at":1,"do":"drag","dz":3})", {"--script", s}, {s + ":1", "\"dz\""}},
        {"unknown phase",
         R"({"at":1,"do":"touch","phase":"hover"})",
         {"--script", s},
         {s + ":1", "\"phase\""}},
        {"missing object", R"({"at":1,"do":"press"})", {"--script", s}, {s + ":1", "\"object\""}},
        {"slider without value",
         R"({"at":1,"do":"slider","object":"V"})",
         {"--script", s},
         {s + ":1", "\"value\""}},
        {"malformed line", "\n\n{\"at\":1,\"do\":\"quit\"", {"--script", s}, {s + ":3", "malformed"}},
        {"not an object", "[1,2]", {"--script", s}, {s + ":1"}},
        {"unknown object",
         R"({"at":0,"do":"press","object":"NoSuchButton"})",
         {"--script", s},
         {s + ":1", "\"object\"", "NoSuchButton"}},
        {"line break in a name",
         R"({"at":0,"do":"press","object":"Two\nLines"})",
         {"--script", s},
         {s + ":1", "\"object\"", "Two\\nLines"}},
        {"missing script", "", {"--script", path("none.jsonl")}, {path("none.jsonl")}},
        {"bad trace path", "", {"--trace", path("no/such/dir/t.jsonl")}, {path("no/such/dir/t.jsonl")}},
        {"unknown scene", "", {"--scene", "Moon"}, {"--scene", "Moon"}},
        {"bad frame rate", "", {"--fps", "0"}, {"--fps"}},
        {"bad seed", "", {"--seed", "-3"}, {"--seed"}},
        {"unknown option", "", {"--fast"}, {"--fast"}},
        {"missing value", "", {"--seconds"}, {"--seconds"}},
    };
    for (const Case& c : cases) {
        // A store left by one case would make the check at the end of the next one fail.
        std::filesystem::remove_all(dataDir());
        std::filesystem::remove(s);
        if (!c.script.empty()) write("s.jsonl", c.script);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2) << c.what;
        auto lines = o.errLines();
        // ASSERT, because `lines[0]` is read next; it ends the whole test at the first case that
        // fails here.
        ASSERT_EQ(lines.size(), 1u) << c.what << ": " << o.err;
        for (const std::string& m : c.mentions)
            EXPECT_NE(lines[0].find(m), std::string::npos) << c.what << ": " << lines[0];
        EXPECT_TRUE(o.out.empty()) << c.what;
        EXPECT_FALSE(storeExists(dataDir())) << c.what << " touched the store";
    }
}
