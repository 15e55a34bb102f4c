// The real `zelvora --headless` as a child process, in a temporary data folder.
#include "platform/png.h"
#include "tests/app/headless/runner_support.h"

#include <cmath>
#include <fstream>
#include <functional>

#include <sys/stat.h>

using namespace zv::test;
using zv::app::excerpt;
using zv::app::JsonValue;

// Asking for help must not open the store: afterwards the data folder may hold no prefs.dat and no
// .tmp or .bak copy of it.
TEST_F(Zelvora, HelpPrintsTheUsage) {
    Outcome o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("--script FILE"), std::string::npos);
    EXPECT_FALSE(storeExists(dataDir()));
}

// Runs one script three times, twice with seed 7 and once with seed 8. The traces are compared as
// whole files, so a single differing byte between the first two fails the test, while the third
// must differ somewhere.
TEST_F(Zelvora, TheSameSeedAndScriptGiveTheSameTraceTwice) {
    std::string script = write("script.jsonl", R"({"at":0.5,"do":"drag","dx":40,"dy":10}
{"at":1,"do":"touch","phase":"began"}
{"at":1.2,"do":"drag","dx":-80,"dy":0}
{"at":1.3,"do":"touch","phase":"ended"}
)");
    auto once = [&](const char* trace, const char* seed) {
        // Each run starts without saved progress, which would otherwise carry over from the run
        // before. The traces lie beside the data folder, not in it, so they survive this.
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
        // A value can be null, as "x" is without an aircraft, so the types are compared as well as
        // the numbers.
        EXPECT_EQ(x->type, y->type) << field;
        EXPECT_EQ(x->number, y->number) << field;
    }
    // 5 seconds at the default 60 frames a second.
    EXPECT_EQ(number(a, "frames"), 300);
    once("c.jsonl", "8");
    EXPECT_NE(first, readFile(path("c.jsonl"))) << "the seed places the first formation";
    if (!a.find("storeScore")->isNull()) {
        EXPECT_TRUE(storeExists(dataDir())) << "the store is flushed at exit";
    }
}

// Two runs that differ only in the drag are subtracted, which cancels the aircraft's starting
// position. 100 pixels must give 0.5 units, so one pixel is worth 0.005, and a purely horizontal
// drag must leave y alone.
TEST_F(Zelvora, ADragOfAHundredPixelsMovesTheAircraftHalfAUnit) {
    JsonValue still = summary(run({"--scene", "Level", "--seconds", "1"}));
    ASSERT_TRUE(still.find("x") && !still.find("x")->isNull()) << "no aircraft in the Level scene";
    std::string script = write("drag.jsonl", R"({"at":0.5,"do":"drag","dx":100,"dy":0})");
    JsonValue dragged = summary(run({"--scene", "Level", "--seconds", "1", "--script", script}));
    EXPECT_NEAR(number(dragged, "x") - number(still, "x"), 0.5, 1e-5);
    EXPECT_NEAR(number(dragged, "y"), number(still, "y"), 1e-5);
    EXPECT_EQ(number(dragged, "lives"), number(still, "lives"));
    EXPECT_GE(number(dragged, "weaponLevel"), 1);
}

// The press comes at 0.5 s of a 2 s run. Game time must stop near 0.5, below the 0.6 allowed,
// while the trace goes on counting frames at 60 a second.
TEST_F(Zelvora, PausingTheLevelDoesNotSlowTheTracesTime) {
    std::string script = write("pause.jsonl", R"({"at":0.5,"do":"press","object":"Paused"})");
    Outcome o = run({"--scene", "Level", "--seconds", "2", "--script", script, "--trace", path("t.jsonl")});
    ASSERT_EQ(o.status, 0) << o.err; // a missing pause button fails the run
    JsonValue s = summary(o);
    EXPECT_LT(number(s, "gameSeconds"), 0.6) << "the pause stopped game time";
    bool pressed = false;
    for (const JsonValue& e : readJsonLines(path("t.jsonl"))) {
        // Exact equality is meant: the time has to come from the frame number by this same
        // division. A sum of 1/60 steps would drift away through rounding.
        EXPECT_EQ(number(e, "time"), number(e, "frame") / 60.0);
        if (text(e, "ev") == "press" && text(e, "object") == "Paused") {
            pressed = true;
            // 0.5 s times 60 frames a second is frame 30.
            EXPECT_EQ(number(e, "frame"), 30);
        }
    }
    EXPECT_TRUE(pressed);
}

TEST_F(Zelvora, AScreenshotIsAPictureOfTheScreenWhereTheWindowIsBuilt) {
    std::string shot = path("shot.png");
    // The path is spliced into the JSON unescaped, so it must hold no quote or backslash.
    std::string script = write("shot.jsonl", R"({"at":0.5,"do":"screenshot","file":")" + shot + R"("})");
    Outcome o = run({"--seconds", "1", "--script", script});
#ifndef ZV_HAVE_WINDOW
    // A build without the window has no renderer to draw with, so the script is refused with
    // status 2 and the picture checks below are skipped.
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("renderer"), std::string::npos) << o.err;
    return;
#endif
    // Called for its own checks, status 0 and exactly one line of output; the parsed result is not
    // needed.
    summary(o);
    zv::RgbImage image;
    ASSERT_TRUE(zv::readPng(shot, image));
    EXPECT_EQ(image.width, 1125) << "the phone screen the runner gives the game";
    EXPECT_EQ(image.height, 2000);
}

// Runs a table of bad options, scripts and files through the real program. Each must end with
// status 2, print one short error line that names the culprit, leave standard output empty and
// create no store.
TEST_F(Zelvora, EachBadInputIsOneErrorLineWithStatusTwoAndNoStore) {
    struct Case {
        const char* what;
        std::string script; ///< written to s.jsonl when not empty
        std::vector<std::string> args;
        std::vector<std::string> mentions;  ///< every one appears in the error line
        std::function<void()> prepare = {}; ///< sets up files after the data folder was cleared
    };
    // The cases share this path and the loop rewrites the file for each. Script errors are
    // expected to start from it, as path:line.
    const std::string s = path("s.jsonl");
    // Left open on purpose: a case appends its path and then the closing quote and brace.
    const std::string shot = R"({"at":0.5,"do":"screenshot","file":")";
    const std::string settings = dataDir() + "/settings.ini";
    // Delays the set-up: the returned function creates the data folder only when the loop calls
    // it, after the folder was removed. It holds `make` by value because it outlives this call.
    auto inData = [this](std::function<void(const std::string&)> make) {
        return [this, make] {
            std::filesystem::create_directories(dataDir());
            make(dataDir() + "/settings.ini");
        };
    };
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
        {"a run too long to count", "", {"--seconds", "1e300"}, {"--seconds", "1000000000 frames"}},
        {"a frame longer than the run", "", {"--fps", "1e-300"}, {"--seconds", "less than one frame"}},
        {"a member given twice",
         R"({"at":1,"at":-5,"do":"quit"})",
         {"--script", s},
         {s + ":1", "\"at\"", "twice"}},
        {"a name far too long to quote",
         R"({"at":0,"do":"press","object":")" + std::string(1 << 20, 'N') + "\"}",
         {"--script", s},
         {s + ":1", "\"object\"", "NNN..."}},
        {"a screenshot onto a folder",
         shot + path("shots") + "\"}",
         {"--script", s},
         {s + ":1", "\"file\"", "not a regular file"},
         [this] { std::filesystem::create_directories(path("shots")); }},
        {"a screenshot onto a FIFO",
         shot + path("fifo.png") + "\"}",
         {"--script", s},
         {s + ":1", "\"file\"", "not a regular file"},
         [this] {
             // mkfifo fails on a name that exists, and the loop clears only the data folder and
             // s.jsonl.
             std::filesystem::remove(path("fifo.png"));
             // Opening a FIFO for writing blocks until a reader comes, and run() waits without a
             // time limit. The program has to look at the file's type before it opens it, or this
             // case hangs.
             mkfifo(path("fifo.png").c_str(), 0644);
         }},
        {"a screenshot onto a device", shot + "/dev/null\"}", {"--script", s}, {s + ":1", "/dev/null"}},
        {"settings.ini a FIFO", "", {}, {settings, "not a regular file"}, inData([](const std::string& f) {
             // The same hang threatens on reading, as nothing ever writes to this FIFO.
             mkfifo(f.c_str(), 0644);
         })},
        {"settings.ini a folder", "", {}, {settings, "is a folder"}, inData([](const std::string& f) {
             std::filesystem::create_directory(f);
         })},
        {"settings.ini linked to an endless device",
         "",
         {},
         {settings, "not a regular file"},
         inData([](const std::string& f) { std::filesystem::create_symlink("/dev/zero", f); })},
        {"settings.ini with an empty key",
         "",
         {},
         {settings + ":1", "key is missing"},
         inData([](const std::string& f) { std::ofstream(f) << "= x\n"; })},
    };
    // The order matters: clear what the last case left, write the script, then prepare, since
    // prepare may put files into the data folder that was just removed.
    for (const Case& c : cases) {
        std::filesystem::remove_all(dataDir());
        std::filesystem::remove(s);
        if (!c.script.empty()) write("s.jsonl", c.script);
        if (c.prepare) c.prepare();
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2) << c.what;
        auto lines = o.errLines();
        // Stops the whole test on failure, because lines[0] is read below.
        ASSERT_EQ(lines.size(), 1u) << c.what << ": " << o.err;
        for (const std::string& m : c.mentions)
            EXPECT_NE(lines[0].find(m), std::string::npos) << c.what << ": " << excerpt(lines[0], 300);
        // This bound is what the name of 1 << 20 letters tests: a message quoting it whole would
        // be over a million characters long.
        EXPECT_LT(lines[0].size(), 400u) << c.what << ": quote only an excerpt of the input";
        EXPECT_TRUE(o.out.empty()) << c.what;
        // Looks only for prefs.dat and its copies, so a settings.ini put there by prepare does not
        // count.
        EXPECT_FALSE(storeExists(dataDir())) << c.what << " touched the store";
    }
}
