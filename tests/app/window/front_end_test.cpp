// The zelvora executable's window front end, run as a user would start it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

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
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line: " << r.output;
}

TEST(FrontEnd, BadOptionsAreRefusedBeforeAnyWindowOpens) {
    for (const char* args : {"--seed x", "--scene", "--frobnicate"}) {
        Result r = run("'" + zelvora + "' " + args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.output.find("zelvora:"), std::string::npos) << args << ": " << r.output;
    }
}
