#pragma once
// Shared by the runner tests: a temporary folder per test, files in it, and reading JSON Lines.

#include "app/headless/json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
