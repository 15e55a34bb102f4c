// Scores enter the board only through a re-play of their run: a recorded autoplay run enters
// with its re-played score, and each forgery is refused and changes nothing, on both stores.
#include "tests/server/service_fixture.h"

#include "recording/byte_io.h"
#include "recording/recording.h"
#include "recording/recording_reader.h"
#include "recording/recording_writer.h"
#include "services/backend_client.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

namespace zv::test {
namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

std::string base64(const Bytes& bytes) { return BackendClient::base64(bytes); }

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// The recording `bytes` written again with `change` applied to each record as it is copied:
/// the checksum is made afresh, so only the re-play can tell.
struct Edit {
    std::function<void(replay::RecordingHeader&)> header = [](replay::RecordingHeader&) {};
    std::function<void(int64_t, replay::RecordedFrame&)> frame = [](int64_t, replay::RecordedFrame&) {};
    std::function<void(replay::StateSample&)> sample = [](replay::StateSample&) {};
};
Bytes rewritten(const Bytes& bytes, const Edit& edit) {
    replay::RecordingReader reader;
    std::string error;
    EXPECT_TRUE(reader.open(bytes, "run", error)) << error;
    replay::RecordingHeader header = reader.header();
    edit.header(header);
    replay::RecordingWriter writer(header);
    using Next = replay::RecordingReader::Next;
    int64_t frame = 0;
    for (Next next; (next = reader.next()) != Next::End;) {
        if (next == Next::Frame) {
            replay::RecordedFrame f = reader.frame();
            edit.frame(frame++, f);
            writer.frame(f.frameSeconds, f.touches, f.actions);
        } else if (next == Next::Sample) {
            replay::StateSample s = reader.sample();
            edit.sample(s);
            writer.sample(s);
        } else {
            writer.answer(reader.answer());
        }
    }
    return writer.finish();
}

/// `header`, then `quietBytes` records of 128 quiet frames each (0x7F), sealed: a few bytes that
/// claim a great many frames.
Bytes quietFrames(const replay::RecordingHeader& header, size_t quietBytes) {
    Bytes bytes = replay::RecordingWriter(header).finish();
    bytes.resize(bytes.size() - 6); // the end record of no frames (2 bytes) and the checksum
    replay::ByteWriter out;
    out.bytes = std::move(bytes);
    out.bytes.insert(out.bytes.end(), quietBytes, 0x7F);
    out.u8(0xFE);
    out.varint(uint64_t(quietBytes) * 128);
    out.u32(replay::crc32(out.bytes.data(), out.bytes.size()));
    return std::move(out.bytes);
}

/// A run the real game recorded: the menu logs the device in, the script presses Play, the bot
/// flies until the time is up.
struct RecordedRun {
    Bytes recording;
    int score = 0;
    std::string customId; ///< the device the game logged in with
};

class VerifiedRuns : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        options.boardTakesClaims = false;
        options.verifiers = 2; // on PostgreSQL the same queue code the verifier program runs
        options.replayer = std::string(ZV_BIN_DIR) + "/zelvora-replayer";
        restart();
    }

    /// Records run `name` on the device whose data folder is `device` (by default its own).
    /// Records a short run as `name` and submits it: its re-play must fail, the run be refused
    /// as not verified, and the board stay empty.
    void expectReplayFails(const std::string& name) {
        RecordedRun run = record(name, 5);
        std::string pilot = deviceTicket(run.customId);
        Reply sent = submit(pilot, run.recording, run.score);
        ASSERT_EQ(sent.status, 200) << sent.body.dump();
        json verdict = settled(pilot, sent.body["RunId"]);
        EXPECT_EQ(verdict["Status"], "Refused") << verdict.dump();
        EXPECT_EQ(verdict["Code"], "VerificationFailed") << verdict.dump();
        EXPECT_EQ(board(pilot).size(), 0u);
    }

    RecordedRun record(const std::string& name, int seconds, int seed = 1, std::string device = "") {
        std::string data = dir() + "/" + (device.empty() ? name : device);
        std::string file = dir() + "/" + name + ".zvr";
        std::string script = dir() + "/" + name + ".jsonl";
        std::ofstream(script) << R"({"at":3,"do":"press","object":"PlayGame"})" << "\n";
        std::string command = std::string(ZV_BIN_DIR) + "/zelvora --headless --scene 'Main Menu' --autoplay" +
                              " --seconds " + std::to_string(seconds) + " --seed " + std::to_string(seed) +
                              " --script " + script + " --data-dir " + data + " --record " + file +
                              " --backend http://127.0.0.1:" + std::to_string(port()) + " 2>/dev/null";
        std::string output;
        if (FILE* out = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (size_t n = fread(buffer, 1, sizeof buffer, out)) output.append(buffer, n);
            EXPECT_EQ(pclose(out), 0) << output;
        }
        json summary = json::parse(output.substr(0, output.find('\n')), nullptr, false);
        EXPECT_TRUE(summary.is_object()) << output;
        RecordedRun run;
        run.recording = fileBytes(file);
        run.score = summary.value("score", -1);
        std::ifstream(data + "/device-id") >> run.customId;
        return run;
    }

    Reply submit(const std::string& ticket, const Bytes& recording, int claim) {
        return post("/v1/runs/submit", {{"Score", claim}, {"Recording", base64(recording)}}, ticket);
    }
    /// The run's status once its verifier is done with it (or after ten seconds).
    json settled(const std::string& ticket, std::int64_t runId) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        json status;
        do {
            status = post("/v1/runs/status", {{"RunId", runId}}, ticket).body;
            if (status.value("Status", "") != "Queued") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        return status;
    }
};

TEST_P(VerifiedRuns, ARecordedRunEntersTheBoardWithItsReplayedScoreAndEachForgeryIsRefused) {
    RecordedRun run = record("pilot", 40);
    RecordedRun other = record("pilot-again", 40, 2, "pilot"); // the same device, another run
    ASSERT_GT(run.score, 0) << "the bot scores";
    ASSERT_EQ(run.customId.size(), 32u);
    std::string pilot = deviceTicket(run.customId);
    std::string stranger = deviceTicket("stranger-device");

    const Bytes& real = run.recording;
    auto withScoresRaised = rewritten(real, {.sample = [](replay::StateSample& s) {
                                                 if (s.score >= 0) s.score += 1000;
                                             }});
    auto withInputEdited = rewritten(real, {.frame = [](int64_t frame, replay::RecordedFrame& f) {
                                                if (frame > 400)
                                                    for (Touch& t : f.touches) t.deltaPosition = {-t.deltaPosition.x, 0};
                                            }});
    auto ofAnotherVersion = rewritten(real, {.header = [](replay::RecordingHeader& h) { h.gameVersion = "0.0.9"; }});
    Bytes truncated(real.begin(), real.begin() + static_cast<long>(real.size() / 2));
    // An hour and a half of frames in a few kilobytes: past the length limit.
    Bytes endless;
    {
        replay::RecordingReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(real, "run", error)) << error;
        replay::RecordingWriter writer(reader.header());
        using Next = replay::RecordingReader::Next;
        for (Next next; (next = reader.next()) != Next::End;)
            if (next == Next::Answer) writer.answer(reader.answer());
        for (int i = 0; i < 60 * 60 * 90; ++i) writer.frame(1.0 / 60, {}, {});
        endless = writer.finish();
    }
    Bytes huge = real; // a byte over the limit, in a body the service reads whole
    huge.resize(options.maxRecordingBytes + 1, 0x7F);
    // Frames of times the game never steps: refused before a re-play is spent on them.
    auto frameOf = [&](double seconds) {
        return rewritten(real, {.frame = [seconds](int64_t frame, replay::RecordedFrame& f) {
                                    if (frame == 300) f.frameSeconds = seconds;
                                }});
    };
    const Bytes notANumber = frameOf(std::nan("")), infinite = frameOf(INFINITY), vast = frameOf(1e300),
                none = frameOf(0), backwards = frameOf(-1.0 / 60);
    // Two megabytes of quiet-frame records, 268 million frames: refused without counting them.
    replay::RecordingReader realReader;
    std::string realError;
    ASSERT_TRUE(realReader.open(real, "run", realError)) << realError;
    const Bytes quiet = quietFrames(realReader.header(), options.maxRecordingBytes - 4096);

    struct Forgery {
        const char* what;
        std::string ticket;
        const Bytes* recording; ///< null: a bare claim through the statistic update
        int claim;
        int status;           ///< of the submission
        const char* code;     ///< the submission's refusal, or the verdict's when it was queued
    };
    const Forgery forgeries[] = {
        {"a bare claim", pilot, nullptr, 2'000'000'000, 200, ""},
        {"a claim above the run's real score", pilot, &other.recording, other.score + 1000, 200,
         "ScoreNotReproduced"},
        {"the recording's score edited", pilot, &withScoresRaised, run.score + 1000, 200, "ScoreNotReproduced"},
        {"its input edited, checksum made afresh", pilot, &withInputEdited, run.score, 200, "ScoreNotReproduced"},
        {"a truncated recording", pilot, &truncated, run.score, 400, "InvalidRecording"},
        {"another player's recording", stranger, &real, run.score, 403, "NotYourRecording"},
        {"another game version", pilot, &ofAnotherVersion, run.score, 400, "UnsupportedVersion"},
        {"a huge recording", pilot, &huge, run.score, 413, "RecordingTooLarge"},
        {"an endless recording", pilot, &endless, run.score, 400, "RecordingTooLong"},
        {"a frame whose time is not a number", pilot, &notANumber, run.score, 400, "InvalidRecording"},
        {"a frame of +inf seconds", pilot, &infinite, run.score, 400, "InvalidRecording"},
        {"a frame of 1e300 seconds", pilot, &vast, run.score, 400, "InvalidRecording"},
        {"a frame of no time", pilot, &none, run.score, 400, "InvalidRecording"},
        {"a frame of negative time", pilot, &backwards, run.score, 400, "InvalidRecording"},
        {"two megabytes of 0x7F: 268 million quiet frames", pilot, &quiet, run.score, 400, "RecordingTooLong"},
    };
    for (const Forgery& forgery : forgeries) {
        SCOPED_TRACE(forgery.what);
        if (!forgery.recording) {
            EXPECT_EQ(post("/v1/statistics/update",
                           {{"Statistics", {{{"StatisticName", "HighScore"}, {"Value", forgery.claim}}}}},
                           forgery.ticket)
                          .status,
                      200)
                << "the claim is stored for the player";
        } else {
            Reply sent = submit(forgery.ticket, *forgery.recording, forgery.claim);
            EXPECT_EQ(sent.status, forgery.status) << sent.body.dump();
            if (sent.status == 200) {
                json verdict = settled(forgery.ticket, sent.body["RunId"]);
                EXPECT_EQ(verdict["Status"], "Refused") << verdict.dump();
                if (*forgery.code) {
                    EXPECT_EQ(verdict["Code"], forgery.code) << verdict.dump();
                }
            } else {
                EXPECT_EQ(sent.code(), forgery.code);
            }
        }
        EXPECT_EQ(board(pilot).size(), 0u) << "nothing enters the board";
        EXPECT_EQ(get("/v1/health").status, 200) << "the service keeps answering";
    }

    // The real run, with its real score: verified, and the board's first place.
    Reply sent = submit(pilot, real, run.score);
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    json verdict = settled(pilot, sent.body["RunId"]);
    EXPECT_EQ(verdict["Status"], "Verified") << verdict.dump();
    EXPECT_EQ(verdict["Score"], run.score);
    EXPECT_EQ(verdict["Position"], 0);
    json top = board(pilot);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]["StatValue"], run.score);

    // The same recording twice: the second is refused, whoever sends it.
    Reply again = submit(pilot, real, run.score);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.code(), "AlreadySubmitted");
    EXPECT_EQ(board(pilot).size(), 1u);

    // Only the verified run keeps its recording; the refused ones keep their verdicts, and a
    // refused recording sent again is still one already submitted.
    for (const auto& row : readTable("SELECT state, length(recording) FROM runs ORDER BY id")) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(row[1] != "0", row[0] == "verified");
    }
    EXPECT_EQ(submit(pilot, withScoresRaised, run.score).code(), "AlreadySubmitted");
}

/// The run ids in the verdict lines of `lines`, in the order the verdicts were kept.
std::vector<std::int64_t> verdictOrder(const std::vector<std::string>& lines) {
    std::vector<std::int64_t> order;
    for (const std::string& line : lines)
        if (auto at = line.find("run "); at != std::string::npos && line.find(" by ") != std::string::npos &&
                                         (line.find(" verified") != std::string::npos || line.find(" refused") != std::string::npos))
            order.push_back(std::stoll(line.substr(at + 4)));
    return order;
}

TEST_P(VerifiedRuns, OneAccountsBurstIsHeldToItsShareAndAnotherPlayersRunIsServedInTurn) {
    RecordedRun flood = record("flood", 40);
    RecordedRun honest = record("honest", 40, 2);
    std::string flooder = deviceTicket(flood.customId);
    std::string player = deviceTicket(honest.customId);
    // While nothing re-plays, 300 copies of the flooder's own run, each made distinct by a setting
    // the game ignores, sent from ten sources (each under its rate): only the player's share waits.
    options.verifiers = 0;
    restart();
    std::vector<std::int64_t> queued;
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        Bytes copy = rewritten(flood.recording, {.header = [i](replay::RecordingHeader& h) {
                                                     h.settings.emplace_back("pad", std::to_string(i));
                                                 }});
        Reply sent = postFrom("127.0.0." + std::to_string(10 + i % 10), "/v1/runs/submit",
                              {{"Score", flood.score}, {"Recording", base64(copy)}}, flooder);
        if (sent.status == 200) {
            queued.push_back(sent.body["RunId"].get<std::int64_t>());
            continue;
        }
        EXPECT_EQ(sent.status, 429) << sent.body.dump();
        EXPECT_EQ(sent.code(), "TooManyRuns");
        EXPECT_FALSE(sent.retryAfter.empty());
        ++refused;
    }
    EXPECT_EQ(queued.size(), size_t(options.maxQueuedRunsPerPlayer));
    EXPECT_EQ(refused, 300 - options.maxQueuedRunsPerPlayer);
    // The other player's run, sent behind the burst, takes its turn beside the head of the queue:
    // once the verifiers start, at most one of the flooder's runs goes before it.
    Reply sent = submit(player, honest.recording, honest.score);
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    const std::int64_t honestRun = sent.body["RunId"];
    options.verifiers = 2;
    restart();
    EXPECT_EQ(settled(player, honestRun).value("Status", ""), "Verified");
    for (std::int64_t id : queued) EXPECT_EQ(settled(flooder, id).value("Status", ""), "Verified");
    std::vector<std::int64_t> order = verdictOrder(logLines());
    auto at = std::find(order.begin(), order.end(), honestRun);
    ASSERT_NE(at, order.end());
    EXPECT_LE(at - order.begin(), 1) << "served in turn, not behind the whole burst";
    // Only the board's best of each player counts; both entered it.
    EXPECT_EQ(board(player).size(), 2u);
}

TEST_P(VerifiedRuns, OneSourceSubmitsAtItsRateAndEveryReplayGetsTheCpuTimeOfItsClaimedLength) {
    std::string pilot = deviceTicket("rated-device");
    // Refused submissions count too: the rate is taken before the recording is read.
    int answered = 0;
    Reply last;
    do {
        last = postFrom("127.0.0.7", "/v1/runs/submit", {{"Score", 1}, {"Recording", "AAAA"}}, pilot);
        ++answered;
    } while (last.status == 400 && answered < 1000);
    EXPECT_EQ(last.status, 429) << last.body.dump();
    EXPECT_EQ(last.code(), "TooManyRuns");
    EXPECT_GT(std::stoi(last.retryAfter), 0);
    EXPECT_EQ(answered, 61) << "sixty submissions in ten minutes from one source";
    EXPECT_EQ(postFrom("127.0.0.8", "/v1/runs/submit", {{"Score", 1}, {"Recording", "AAAA"}}, pilot).status, 400)
        << "another source is not held";

    // A forty-second run gets a few seconds of CPU; half an hour of play gets the limit.
    RecordedRun run = record("budget", 40);
    std::string player = deviceTicket(run.customId);
    replay::RecordingReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(run.recording, "run", error)) << error;
    replay::RecordingWriter writer(reader.header());
    using Next = replay::RecordingReader::Next;
    for (Next next; (next = reader.next()) != Next::End;)
        if (next == Next::Answer) writer.answer(reader.answer());
    for (int i = 0; i < 60 * 60 * 29; ++i) writer.frame(1.0 / 60, {}, {});
    ASSERT_EQ(submit(player, run.recording, run.score).status, 200);
    ASSERT_EQ(submit(player, writer.finish(), run.score).status, 200);
    std::vector<std::string> budgets;
    for (const std::string& line : logLines())
        if (auto at = line.find(" s of CPU for "); at != std::string::npos)
            budgets.push_back(line.substr(line.rfind('(', at) + 1, line.find(')', at) - line.rfind('(', at) - 1));
    ASSERT_EQ(budgets.size(), 2u);
    EXPECT_EQ(budgets[0], "3 s of CPU for 40 s of play");
    EXPECT_EQ(budgets[1], "20 s of CPU for 1740 s of play");
}

TEST_P(VerifiedRuns, AReplayPastItsCpuLimitIsStoppedAndTheServiceKeepsAnswering) {
    options.replayCpuSeconds = 1;
    options.maxRecordingFrames = 60 * 60 * 60 * 24;
    restart();
    RecordedRun run = record("stall", 5);
    std::string pilot = deviceTicket(run.customId);
    // The run, then a day of quiet frames: several seconds of re-play.
    replay::RecordingReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(run.recording, "run", error)) << error;
    replay::RecordingWriter writer(reader.header());
    using Next = replay::RecordingReader::Next;
    for (Next next; (next = reader.next()) != Next::End;) {
        if (next == Next::Frame) writer.frame(reader.frame().frameSeconds, reader.frame().touches, reader.frame().actions);
        if (next == Next::Answer) writer.answer(reader.answer());
    }
    for (int i = 0; i < 60 * 60 * 60 * 24 - 60 * 60; ++i) writer.frame(1.0 / 60, {}, {});
    Reply sent = submit(pilot, writer.finish(), run.score);
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    json verdict = settled(pilot, sent.body["RunId"]);
    EXPECT_EQ(verdict["Status"], "Refused") << verdict.dump();
    EXPECT_EQ(verdict["Code"], "VerificationFailed") << verdict.dump();
    EXPECT_EQ(verdict["Message"], "the re-play ran past its time limit") << "stopped by its limit, not played out";
    EXPECT_EQ(board(pilot).size(), 0u);
}

TEST_P(VerifiedRuns, AReplayThatCrashesTakesOnlyItsOwnProcess) {
    // A re-player that dies of a fault, as one would whose recording found one: the run is
    // refused and the service answers as before.
    options.replayer = dir() + "/crashing-replayer";
    std::ofstream(options.replayer) << "#!/bin/sh\nkill -SEGV $$\n";
    ASSERT_EQ(chmod(options.replayer.c_str(), 0755), 0);
    restart();
    expectReplayFails("crash");
    EXPECT_EQ(get("/v1/health").status, 200);
}

TEST_P(VerifiedRuns, AReplayPastItsMemoryLimitIsRefused) {
    // Less memory than the game needs: the re-play dies of it (not in a sanitizer build, whose
    // shadow memory no address-space limit can hold).
    options.replayMemoryBytes = 8 << 20;
    restart();
    expectReplayFails("starved");
}

/// A zelvora-verifier process on `database`, its log in `log`.
pid_t startVerifier(const std::string& database, const std::string& name, const std::string& log) {
    std::vector<std::string> args = {std::string(ZV_BIN_DIR) + "/zelvora-verifier", "--db", database, "--name", name};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

/// The runs each verdict line of the logs names, in the order written.
std::vector<std::string> settledRuns(const std::vector<std::string>& logs) {
    std::vector<std::string> runs;
    for (const std::string& log : logs) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (auto at = line.find("run "); at != std::string::npos && line.find(" by ") != std::string::npos)
                runs.push_back(line.substr(at + 4, line.find(' ', at + 4) - at - 4));
    }
    return runs;
}

// The queue is shared through PostgreSQL: SQLite's service re-plays runs itself.
using SharedQueue = VerifiedRuns;

TEST_P(SharedQueue, VerifierProcessesShareOneQueueAndOneKilledMidRunLosesNothing) {
    options.verifiers = 0; // the service re-plays nothing: only the verifier programs do
    restart();
    constexpr int count = 6;
    std::vector<std::pair<std::string, std::int64_t>> submitted;
    for (int i = 0; i < count; ++i) {
        RecordedRun run = record("queued-" + std::to_string(i), 300, i + 1);
        std::string ticket = deviceTicket(run.customId);
        Reply sent = submit(ticket, run.recording, run.score);
        ASSERT_EQ(sent.status, 200) << sent.body.dump();
        submitted.emplace_back(ticket, sent.body["RunId"].get<std::int64_t>());
    }
    const std::vector<std::string> logs = {dir() + "/v1.log", dir() + "/v2.log"};
    pid_t first = startVerifier(options.databasePath, "v1", logs[0]);
    pid_t second = startVerifier(options.databasePath, "v2", logs[1]);
    // Once the first verdict is kept, the first verifier is most likely in the middle of its next.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (settledRuns(logs).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    for (const auto& [ticket, id] : submitted) EXPECT_EQ(settled(ticket, id).value("Status", ""), "Verified");
    kill(second, SIGTERM);
    waitpid(second, nullptr, 0);
    std::vector<std::string> runs = settledRuns(logs);
    std::set<std::string> distinct(runs.begin(), runs.end());
    // Every run is settled in the database (above): none was lost. The logs may miss the verdict
    // of the run the killed verifier had just committed, but no run has two verdicts.
    EXPECT_EQ(runs.size(), distinct.size()) << "no run verified twice";
    EXPECT_GE(distinct.size(), size_t(count - 1)) << "only the killed verifier's last line may be missing";
    EXPECT_EQ(board(submitted[0].first).size(), size_t(count));
}

INSTANTIATE_TEST_SUITE_P(Stores, VerifiedRuns, bothStores, storeName);
INSTANTIATE_TEST_SUITE_P(Stores, SharedQueue, ::testing::Values(StoreKind::postgres), storeName);

} // namespace
} // namespace zv::test
