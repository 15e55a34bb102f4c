/*
 * Gives each runner test its own temporary folder and runs the real program inside it. A run is a
 * start followed by a wait under the same name: start sends the child's two output streams to
 * files named after it, and wait reads them back once the child has ended. Children that run at
 * the same time therefore need different names. The readers at the end turn missing fields into
 * values that make a test's comparison fail rather than crash.
 */
#include "tests/app/headless/runner_support.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace zv::test {

void RunnerTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelvora-runner-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern must be a writable string.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void RunnerTest::TearDown() {
    // With an error code, a failed removal is ignored instead of throwing.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string RunnerTest::write(const std::string& name, const std::string& text) const {
    std::string p = path(name);
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // child reads it.
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

bool RunnerTest::storeExists(const std::string& dataDir) {
    for (const char* name : {"prefs.dat", "prefs.dat.tmp", "prefs.dat.bak"})
        if (std::filesystem::exists(std::filesystem::path(dataDir) / name)) return true;
    return false;
}

std::vector<std::string> Outcome::errLines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        // A last line without a line break still counts, while a final line break adds no empty
        // line.
        if (end == std::string::npos) end = err.size();
        lines.push_back(err.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

pid_t Zelvora::start(std::vector<std::string> args, const std::string& name) {
    std::string binary = std::string(ZV_BIN_DIR) + "/zelvora";
    std::vector<std::string> all = {binary, "--headless", "--data-dir", dataDir()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of `all`, which must stay unchanged until the spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string outPath = path(name + ".out"), errPath = path(name + ".err");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, binary.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    EXPECT_EQ(spawned, 0) << "cannot start " << binary;
    // wait() answers -1 with an Outcome whose status is still -1.
    return spawned == 0 ? pid : -1;
}

Outcome Zelvora::wait(pid_t child, const std::string& name) {
    Outcome o;
    if (child < 0) return o;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    o.peakKiB = usage.ru_maxrss;
    // A child killed by signal 9 gives 128 + 9 = 137.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = readFile(path(name + ".out"));
    o.err = readFile(path(name + ".err"));
    return o;
}

Outcome Zelvora::run(std::vector<std::string> args) { return wait(start(std::move(args), "run"), "run"); }

app::JsonValue Zelvora::summary(const Outcome& o) {
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(!o.out.empty() && o.out.back() == '\n' && o.out.find('\n') == o.out.size() - 1) << o.out;
    return parse(o.out.substr(0, o.out.find('\n')));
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
    // NaN equals nothing, itself included, so EXPECT_EQ fails on a missing field even when both
    // sides lack it.
    return f && f->isNumber() ? f->number : std::nan("");
}

std::string text(const app::JsonValue& v, const char* field) {
    const app::JsonValue* f = v.find(field);
    return f && f->isString() ? f->text : std::string();
}

} // namespace zv::test
