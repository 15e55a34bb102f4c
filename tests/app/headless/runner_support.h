#pragma once
// Shared by the runner tests: a temporary folder per test, files in it, and reading JSON Lines.

#include "app/headless/json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace zv::test {

/// A fresh temporary folder for one test, removed afterwards.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    /// `name` inside the folder.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    /// Writes `text` to `name` inside the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const;
    /// Whether the run left a store behind in `dataDir`.
    static bool storeExists(const std::string& dataDir);

    std::filesystem::path dir_;
};

/// How a child `zelvora` ended.
struct Outcome {
    int status = -1; ///< exit status, or 128 + the signal that ended it
    std::string out, err;
    long peakKiB = 0; ///< the child's peak resident memory
    /// The lines written to standard error.
    std::vector<std::string> errLines() const;
};

/// The real `zelvora --headless` as a child process, with the test folder's "data" as its data
/// folder.
class Zelvora : public RunnerTest {
protected:
    /// Runs `zelvora --headless --data-dir <folder>/data ARGS...` to its end.
    Outcome run(std::vector<std::string> args);
    /// Starts it without waiting; standard output and error go to `<name>.out` and `<name>.err`.
    pid_t start(std::vector<std::string> args, const std::string& name);
    /// Waits for a started child.
    Outcome wait(pid_t child, const std::string& name);
    /// The data folder every run uses.
    std::string dataDir() const { return path("data"); }
    /// The summary a successful run printed: exactly one JSON line.
    app::JsonValue summary(const Outcome& o);
};

/// The whole of a file ("" when missing).
std::string readFile(const std::string& path);
/// Every line of a JSON Lines file, parsed; a line that does not parse fails the test.
std::vector<app::JsonValue> readJsonLines(const std::string& path);
/// Parses one JSON text; failing the test when it does not parse.
app::JsonValue parse(const std::string& text);
/// The number in `field` of `v`, or NaN when missing or not a number.
double number(const app::JsonValue& v, const char* field);
/// The string in `field` of `v`, or "" when missing or not a string.
std::string text(const app::JsonValue& v, const char* field);

} // namespace zv::test
