// The real `zelvora --headless` against a backend that trickles its answers or floods them: the run
// ends in time and stays small, a request on its way never holds up the end of the run or
// SIGTERM, and the failure is logged as every backend failure is.
#include "tests/app/headless/runner_support.h"
#include "services/http_agent.h"
#include "tests/services/fake_backend.h"

#include <chrono>
#include <thread>

#include <signal.h>

using namespace zv::test;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The trace's debug lines, in order.
std::vector<std::string> logLines(const std::string& trace) {
    std::vector<std::string> lines;
    for (const zv::app::JsonValue& e : readJsonLines(trace))
        if (text(e, "ev") == "log") lines.push_back(text(e, "text"));
    return lines;
}

} // namespace

TEST_F(Zelvora, ARunOnATricklingOrFloodingBackendEndsInTimeStaysSmallAndLogsTheFailure) {
    struct Case {
        FakeBackend::Mode mode;
        const char* what;
        const char* failure; ///< in the error's report: what ended the exchange
    };
    const Case cases[] = {
        {FakeBackend::Mode::Trickle, "a byte a second", "no whole answer from http://127.0.0.1:"},
        {FakeBackend::Mode::Oversized, "200 MB, its length said", "is larger than 1 MiB"},
        {FakeBackend::Mode::Endless, "200 MB, ended by closing", "is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dataDir());
        FakeBackend backend(c.mode);
        const auto start = std::chrono::steady_clock::now();
        // The main menu logs the device in when it starts; the run then waits for the answer.
        Outcome o = run({"--scene", "Main Menu", "--seconds", "2", "--backend", backend.address(), "--trace",
                         path("t.jsonl")});
        const double took = secondsSince(start);
        std::printf("[ %s ] %.2f s, peak %ld KiB\n", c.what, took, o.peakKiB);
        EXPECT_EQ(o.status, 0) << c.what << ": " << o.err;
        // The trickle never ends: the run ended because the exchange's deadline is for all of it.
        EXPECT_GE(took, c.mode == FakeBackend::Mode::Trickle ? 10 : 0) << c.what << ": a whole deadline";
        EXPECT_LT(o.peakKiB, 64 << 10) << c.what << ": the answer was held";
        EXPECT_EQ(backend.requests(), 1) << c.what;
        const std::vector<std::string> lines = logLines(path("t.jsonl"));
        auto at = std::find(lines.begin(), lines.end(), "Error while logging In/Creating account");
        ASSERT_NE(at, lines.end()) << c.what;
        ASSERT_NE(at + 1, lines.end()) << c.what;
        EXPECT_EQ(at[1].rfind("LoginWithCustomId failed: no answer NoAnswer: ", 0), 0u) << at[1];
        EXPECT_NE(at[1].find(c.failure), std::string::npos) << at[1];
    }
}

TEST_F(Zelvora, NeitherTheEndOfARunNorSigtermWaitsForARequestOnItsWay) {
    FakeBackend backend(FakeBackend::Mode::Trickle);
    // One frame: the login starts in it, and the run ends with it on its way.
    auto oneFrame = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"--scene", "Main Menu", "--fps", "10", "--seconds", "0.1"};
        args.insert(args.end(), more.begin(), more.end());
        const auto start = std::chrono::steady_clock::now();
        Outcome o = run(args);
        EXPECT_EQ(o.status, 0) << o.err;
        return secondsSince(start);
    };
    const double offline = oneFrame({"--offline"});
    // Whether the login reaches the backend before the run is over is a race; a few tries win it.
    int tries = 0;
    while (tries < 10 && backend.requests() == 0) {
        ++tries;
        const double online = oneFrame({"--backend", backend.address()});
        std::printf("[ one frame ] offline %.3f s, with a login on its way %.3f s (%s)\n", offline, online,
                    backend.requests() ? "it reached the backend" : "it had not reached the backend");
        // Waiting for the login would have taken the request's whole deadline.
        EXPECT_LT(online - offline, zv::HttpAgent::defaultDeadlineSeconds) << "the end waited for the login";
    }
    const int before = backend.requests();

    const pid_t child =
        start({"--scene", "Main Menu", "--seconds", "600", "--backend", backend.address()}, "term");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (backend.requests() == before && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(backend.requests(), before) << "the run never logged in";
    const auto termAt = std::chrono::steady_clock::now();
    kill(child, SIGTERM);
    Outcome o = wait(child, "term");
    const double took = secondsSince(termAt);
    std::printf("[ SIGTERM ] ended %.3f s after it\n", took);
    EXPECT_EQ(o.status, 128 + SIGTERM);
    EXPECT_LT(took, zv::HttpAgent::defaultDeadlineSeconds) << "SIGTERM waited for the login's deadline";
}
