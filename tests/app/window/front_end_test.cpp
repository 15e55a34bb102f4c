// The zelvora executable's window front end, run as a user would start it.
#include "services/http_agent.h"
#include "tests/services/fake_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// Runs the built zelvora program as a separate process and judges it by its exit status, its
// output and how soon it closes. Two tests go through a shell with run(), which waits for the
// program to finish. The SIGTERM test spawns it directly, because it needs the process id while
// the program is still running, and it waits for the first backend request before it sends the
// signal.
extern char** environ;

namespace {

struct Result {
    int status = -1;
    std::string output;
};

Result run(const std::string& command) {
    Result r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.output += buf;
    // pclose waits for the shell and returns a wait status, not an exit code, so it has to be
    // unpacked; anything but a normal exit becomes -1.
    int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

const std::string zelvora = std::string(ZV_BIN_DIR) + "/zelvora";

} // namespace

TEST(FrontEnd, WithoutADisplayItSaysSoInOneLineAndPointsToHeadless) {
    Result r = run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" + zelvora + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
    // The first newline must be the last character. Empty output would match too, since npos
    // equals size() - 1 at size 0, but the check above fails then.
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line: " << r.output;
}

TEST(FrontEnd, BadOptionsAreRefusedBeforeAnyWindowOpens) {
    for (const char* args : {"--seed x", "--scene", "--frobnicate"}) {
        Result r = run("'" + zelvora + "' " + args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.output.find("zelvora:"), std::string::npos) << args << ": " << r.output;
    }
}

TEST(FrontEnd, SigtermClosesTheWindowAtOnceWhileALoginTrickles) {
    zv::test::FakeBackend backend(zv::test::FakeBackend::Mode::Trickle);
    std::string folder = (std::filesystem::temp_directory_path() / "zelvora-window-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::vector<std::string> args = {zelvora, "--scene",   "Main Menu",      "--data-dir",
                                     folder,  "--backend", backend.address()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = folder + "/out.txt";
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, zelvora.c_str(), &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (backend.requests() == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(backend.requests(), 1) << "the menu never logged in";
    const auto termAt = std::chrono::steady_clock::now();
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - termAt).count();
    std::printf("[ SIGTERM ] the window closed %.3f s after it\n", took);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_LT(took, zv::HttpAgent::defaultDeadlineSeconds) << "SIGTERM waited for the login's deadline";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
