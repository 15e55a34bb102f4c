/*
 * Gives each runner test a temporary folder and reads back what a run left there. The readers do
 * not stop at something missing: an absent file reads as "" or no lines, an absent field as NaN or
 * "". NaN equals nothing, so a comparison with it fails.
 */
#include "tests/runner/runner_support.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zv::test {

void RunnerTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelvora-runner-XXXXXX").string();
    // mkdtemp creates the folder and writes its final name over the X's, so `dir_` is taken from
    // `pattern` afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void RunnerTest::TearDown() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string RunnerTest::write(const std::string& name, const std::string& text) const {
    std::string p = path(name);
    // The temporary stream closes at the end of this statement, before a child process can read
    // the file.
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

bool RunnerTest::storeExists(const std::string& dataDir) {
    // A leftover temporary or backup file counts as a store too.
    for (const char* name : {"prefs.dat", "prefs.dat.tmp", "prefs.dat.bak"})
        if (std::filesystem::exists(std::filesystem::path(dataDir) / name)) return true;
    return false;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

app::JsonValue parse(const std::string& text) {
    app::JsonValue v;
    std::string why;
    EXPECT_TRUE(app::parseJson(text, v, why)) << why << " in: " << text;
    return v;
}

std::vector<app::JsonValue> readJsonLines(const std::string& path) {
    std::vector<app::JsonValue> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) out.push_back(parse(line));
    return out;
}

double number(const app::JsonValue& v, const char* field) {
    const app::JsonValue* f = v.find(field);
    return f && f->isNumber() ? f->number : std::nan("");
}

std::string text(const app::JsonValue& v, const char* field) {
    const app::JsonValue* f = v.find(field);
    return f && f->isString() ? f->text : std::string();
}

} // namespace zv::test
