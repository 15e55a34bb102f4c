// Scores enter the board only through a re-play of their run under a key the service issued: a
// recorded autoplay run enters with its re-played score, and each forgery in one table is refused
// or held to its limit and changes nothing, on both stores.
#include "tests/server/service_fixture.h"

#include "recording/byte_io.h"
#include "recording/recording.h"
#include "recording/recording_reader.h"
#include "recording/recording_writer.h"
#include "platform/paths.h"
#include "services/backend_client.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

replay::RecordingHeader headerOf(const Bytes& bytes) {
    replay::RecordingReader reader;
    std::string error;
    EXPECT_TRUE(reader.open(bytes, "run", error)) << error;
    return reader.header();
}

/// The recording `bytes` written again with `change` applied to each record as it is copied:
/// the checksum is made afresh, so only the re-play can tell.
struct Edit {
    std::function<void(replay::RecordingHeader&)> header = [](replay::RecordingHeader&) {};
    std::function<void(int64_t, replay::RecordedFrame&)> frame = [](int64_t, replay::RecordedFrame&) {};
    std::function<void(replay::StateSample&)> sample = [](replay::StateSample&) {};
    bool samples = true; ///< false: the state samples are left out
    int64_t frames = INT64_MAX; ///< the frames kept (and the samples among them)
    int64_t quietFramesAdded = 0; ///< frames without a touch added at the end, without samples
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
            if (frame >= edit.frames) break;
            replay::RecordedFrame f = reader.frame();
            edit.frame(frame++, f);
            writer.frame(f.frameSeconds, f.touches, f.actions);
        } else if (next == Next::Sample) {
            replay::StateSample s = reader.sample();
            edit.sample(s);
            if (edit.samples) writer.sample(s);
        } else if (next == Next::RunKey) {
            writer.runKey(reader.runKey());
        } else {
            writer.answer(reader.answer());
        }
    }
    for (int64_t i = 0; i < edit.quietFramesAdded; ++i) writer.frame(1.0 / header.fps, {}, {});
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

/// A key the service issued.
struct IssuedKey {
    std::string key;
    uint64_t seed = 0;
};

/// A run the real game recorded: the menu logs the device in (which fills its stock of keys),
/// the script presses Play, the bot flies until the time is up.
struct RecordedRun {
    Bytes recording; ///< the level run's own recording, under its key
    Bytes session;   ///< the whole session's, from the menu
    int score = 0;
    std::string customId; ///< the device the game logged in with
    IssuedKey key;        ///< the key the run was played under
};

/// `bytes` as if played under `key`: its header names that key (and its seed, unless `keepSeed`).
Bytes underKey(const Bytes& bytes, const IssuedKey& key, bool keepSeed = false) {
    return rewritten(bytes, {.header = [&](replay::RecordingHeader& h) {
                                 h.runKey = key.key;
                                 if (!keepSeed) h.seed = key.seed;
                             }});
}

class VerifiedRuns : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        options.boardTakesClaims = false;
        options.verifiers = 2; // on PostgreSQL the same queue code the verifier program runs
        options.replayer = std::string(ZV_BIN_DIR) + "/zelvora-replayer";
        restart();
    }

    /// Records a short run as `name` and submits it: its re-play must fail, the run be refused
    /// as not verified, and the board stay empty.
    void expectReplayFails(const std::string& name) {
        RecordedRun run = record(name, 5);
        std::string pilot = deviceTicket(run.customId);
        Reply sent = submit(pilot, run.recording, run.score, run.key.key);
        ASSERT_EQ(sent.status, 200) << sent.body.dump();
        json verdict = settled(pilot, sent.body["RunId"]);
        EXPECT_EQ(verdict["Status"], "Refused") << verdict.dump();
        EXPECT_EQ(verdict["Code"], "VerificationFailed") << verdict.dump();
        EXPECT_EQ(board(pilot).size(), 0u);
    }

    /// Records run `name` on the device whose data folder is `device` (by default its own): the
    /// game logs in, PLAY, the bot; `daily` presses DAILY and PLAY TODAY instead of PLAY.
    /// `steering`: lines of the script that fly the plane instead of the bot.
    RecordedRun record(const std::string& name, int seconds, int seed = 1, std::string device = "",
                       bool daily = false, const std::string& steering = "") {
        std::string data = dir() + "/" + (device.empty() ? name : device);
        std::string file = dir() + "/" + name + ".zvr";
        std::string session = dir() + "/" + name + "-session.zvr";
        std::string script = dir() + "/" + name + ".jsonl";
        if (daily)
            std::ofstream(script) << R"({"at":2,"do":"press","object":"Daily"})" << "\n"
                                  << R"({"at":3,"do":"press","object":"PlayToday"})" << "\n";
        else
            std::ofstream(script) << R"({"at":3,"do":"press","object":"PlayGame"})" << "\n";
        std::ofstream(script, std::ios::app) << steering;
        std::string command = std::string(ZV_BIN_DIR) + "/zelvora --headless --scene 'Main Menu'" +
                              (steering.empty() ? " --autoplay" : "") +
                              " --seconds " + std::to_string(seconds) + " --seed " + std::to_string(seed) +
                              " --script " + script + " --data-dir " + data + " --record-run " + file +
                              " --record " + session + " --backend http://127.0.0.1:" + std::to_string(port()) +
                              " 2>/dev/null";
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
        run.session = fileBytes(session);
        run.score = summary.value("score", -1);
        std::ifstream(data + "/device-id") >> run.customId;
        const replay::RecordingHeader h = headerOf(run.recording);
        run.key = {h.runKey, h.seed};
        EXPECT_EQ(run.key.key.size(), 32u) << name << ": the run was played under a key";
        return run;
    }

    /// A key the service issues to `ticket`'s player.
    IssuedKey issueKey(const std::string& ticket) {
        Reply keys = post("/v1/runs/start", {{"Count", 1}}, ticket);
        EXPECT_EQ(keys.status, 200) << keys.body.dump();
        const json& key = keys.body["Keys"][0];
        return {key.value("RunKey", ""), std::stoull(key.value("Seed", "0"), nullptr, 16)};
    }

    Reply submit(const std::string& ticket, const Bytes& recording, int claim, const std::string& key) {
        return post("/v1/runs/submit", {{"Score", claim}, {"RunKey", key}, {"Recording", base64(recording)}}, ticket);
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

    /// The board `name` as `ticket` sees it once it holds `rows` rows, or after 10 s: a verdict
    /// reaches the board a moment after its run's status, once its process marks the board changed.
    json boardHolding(const std::string& ticket, size_t rows, const char* name = "HighScore") {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        json shown;
        do {
            Reply reply = post("/v1/leaderboard", {{"StatisticName", name}}, ticket);
            EXPECT_EQ(reply.status, 200) << reply.body.dump();
            shown = reply.body;
            if (shown.value("Leaderboard", json::array()).size() >= rows) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        return shown;
    }
};

TEST_P(VerifiedRuns, ARecordedRunEntersTheBoardWithItsReplayedScoreAndEachForgeryIsRefused) {
    // Runs of seven players, each under a key of its own (a device that logs in again sends its
    // kept runs by itself: these play once each).
    RecordedRun run = record("pilot", 40);
    RecordedRun other = record("second", 40, 2);
    RecordedRun raised = record("third", 40, 3);
    RecordedRun steered = record("fourth", 40, 4);
    RecordedRun edited = record("fifth", 40, 5);
    RecordedRun late = record("sixth", 40, 6);
    RecordedRun theirs = record("stranger", 40, 7);
    ASSERT_GT(run.score, 0) << "the bot scores";
    ASSERT_EQ(run.customId.size(), 32u);
    std::string pilot = deviceTicket(run.customId);
    std::string stranger = deviceTicket(theirs.customId);
    std::string second = deviceTicket(other.customId), third = deviceTicket(raised.customId),
                fourth = deviceTicket(steered.customId), fifth = deviceTicket(edited.customId),
                sixth = deviceTicket(late.customId);
    const Bytes& real = run.recording;
    const replay::RecordingHeader realHeader = headerOf(real);

    // Edits of a run under its own key, checksum made afresh: only the re-play can tell.
    const Bytes scoresRaised = rewritten(raised.recording, {.sample = [](replay::StateSample& s) {
                                                                 if (s.score >= 0) s.score += 1000;
                                                             }});
    const Bytes inputEdited = rewritten(steered.recording, {.frame = [](int64_t frame, replay::RecordedFrame& f) {
                                                                if (frame > 400)
                                                                    for (Touch& t : f.touches)
                                                                        t.deltaPosition = {-t.deltaPosition.x, 0};
                                                            }});
    // 300 byte-edits of one run under its one key: a flipped touch delta, an extra setting.
    std::vector<Bytes> variants;
    for (int i = 0; i < 300; ++i)
        variants.push_back(i % 2 == 0 ? rewritten(edited.recording, {.frame = [i](int64_t frame, replay::RecordedFrame& f) {
                                                                        if (frame >= 100 + i)
                                                                            for (Touch& t : f.touches)
                                                                                t.deltaPosition.x = -t.deltaPosition.x;
                                                                    }})
                                      : rewritten(edited.recording, {.header = [i](replay::RecordingHeader& h) {
                                                                         h.settings.emplace_back("pad", std::to_string(i));
                                                                     }}));
    // Crafted recordings on fresh keys of the pilot's: each passes the key's checks and is then
    // refused on what it holds (and uses its key up).
    auto crafted = [&](std::function<Bytes(const IssuedKey&)> make) {
        IssuedKey key = issueKey(pilot);
        return std::make_pair(make(key), key.key);
    };
    auto frameOf = [&](double seconds) {
        return crafted([&, seconds](const IssuedKey& key) {
            return rewritten(underKey(real, key), {.frame = [seconds](int64_t frame, replay::RecordedFrame& f) {
                                                       if (frame == 300) f.frameSeconds = seconds;
                                                   }});
        });
    };
    const auto notANumber = frameOf(std::nan("")), infinite = frameOf(INFINITY), vast = frameOf(1e300),
               none = frameOf(0), backwards = frameOf(-1.0 / 60);
    const auto quiet = crafted([&](const IssuedKey& key) {
        replay::RecordingHeader h = realHeader;
        h.runKey = key.key;
        h.seed = key.seed;
        return quietFrames(h, options.maxRecordingBytes - 4096); // 268 million frames in 2 MiB
    });
    const auto truncated = crafted([&](const IssuedKey& key) {
        Bytes keyed = underKey(real, key);
        return Bytes(keyed.begin(), keyed.begin() + long(keyed.size() / 2));
    });
    const auto ofAnotherVersion = crafted([&](const IssuedKey& key) {
        return rewritten(underKey(real, key), {.header = [](replay::RecordingHeader& h) { h.gameVersion = "0.0.9"; }});
    });
    const auto huge = crafted([&](const IssuedKey& key) {
        Bytes keyed = underKey(real, key);
        keyed.resize(options.maxRecordingBytes + 1, 0x7F); // a byte over the limit, in a body the service reads whole
        return keyed;
    });
    const auto endless = crafted([&](const IssuedKey& key) {
        replay::RecordingHeader h = realHeader;
        h.runKey = key.key;
        h.seed = key.seed;
        replay::RecordingWriter writer(h);
        for (int i = 0; i < 60 * 60 * 90; ++i) writer.frame(1.0 / 60, {}, {}); // ninety minutes
        return writer.finish();
    });
    const auto session = crafted([&](const IssuedKey&) { return run.session; }); // the menu's typing and all
    // The pilot's real run re-keyed with a fresh key of the pilot's: another sky.
    const IssuedKey swapped = issueKey(pilot);
    const Bytes reKeyed = underKey(real, swapped);
    const IssuedKey keyOnly = issueKey(pilot);
    const Bytes reKeyedSeedKept = underKey(real, keyOnly, true);
    // A run the pilot holds too long.
    writeDatabase(options.databasePath,
                  "UPDATE run_keys SET expires_at = 1000 WHERE run_key = '" + late.key.key + "'");

    struct Forgery {
        const char* what;
        std::string ticket;
        const Bytes* recording; ///< null: a bare claim through the statistic update
        std::string key;
        int claim;
        int status;       ///< of the submission
        const char* code; ///< the submission's refusal, or the verdict's when it was queued
    };
    const Forgery forgeries[] = {
        {"a bare claim", pilot, nullptr, "", 2'000'000'000, 200, ""},
        {"another player's run copied, with the key it carries", stranger, &real, run.key.key, run.score, 403,
         "RunKeyNotYours"},
        {"another player's run copied, sent with one's own unused key", stranger, &real, issueKey(stranger).key,
         run.score, 400, "WrongRunKey"},
        {"a run whose key is replaced by the submitter's own unused key, seed and checksum too", pilot, &reKeyed,
         swapped.key, run.score, 200, "ScoreNotReproduced"},
        {"a run whose key alone is replaced", pilot, &reKeyedSeedKept, keyOnly.key, run.score, 400, "WrongRunKey"},
        {"a key of another player", pilot, &real, theirs.key.key, run.score, 403, "RunKeyNotYours"},
        {"an expired key", sixth, &late.recording, late.key.key, late.score, 403, "RunKeyExpired"},
        {"a claim above the run's real score", second, &other.recording, other.key.key, other.score + 1000, 200,
         "ScoreNotReproduced"},
        {"the recording's state samples' scores raised", third, &scoresRaised, raised.key.key, raised.score + 1000,
         200, "ScoreNotReproduced"},
        {"its input edited (touches mirrored after frame 400)", fourth, &inputEdited, steered.key.key, steered.score,
         200, "ScoreNotReproduced"},
        {"a byte-edit of a run (touch deltas flipped)", fifth, &variants[0], edited.key.key, edited.score, 200, ""},
        {"a frame of a time that is not a number", pilot, &notANumber.first, notANumber.second, run.score, 400,
         "InvalidRecording"},
        {"a frame of +inf seconds", pilot, &infinite.first, infinite.second, run.score, 400, "InvalidRecording"},
        {"a frame of 1e300 seconds", pilot, &vast.first, vast.second, run.score, 400, "InvalidRecording"},
        {"a frame of no time", pilot, &none.first, none.second, run.score, 400, "InvalidRecording"},
        {"a frame of negative time", pilot, &backwards.first, backwards.second, run.score, 400, "InvalidRecording"},
        {"two megabytes of 0x7F: 268 million quiet frames", pilot, &quiet.first, quiet.second, run.score, 400,
         "RecordingTooLong"},
        {"the recording cut in half", pilot, &truncated.first, truncated.second, run.score, 400, "InvalidRecording"},
        {"another game version in the header", pilot, &ofAnotherVersion.first, ofAnotherVersion.second, run.score,
         400, "UnsupportedVersion"},
        {"a byte over the 2 MiB of a recording", pilot, &huge.first, huge.second, run.score, 413,
         "RecordingTooLarge"},
        {"ninety minutes of frames (in a few KiB)", pilot, &endless.first, endless.second, run.score, 400,
         "RecordingTooLong"},
        {"the session's recording (menu and typing) instead of the run's", pilot, &session.first, session.second,
         run.score, 400, "NotALevelRun"},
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
            Reply sent = submit(forgery.ticket, *forgery.recording, forgery.claim, forgery.key);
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
    // The other 299 byte-edits of that run: its one key has its one verdict.
    int used = 0;
    for (size_t i = 1; i < variants.size(); ++i) {
        Reply sent = postFrom("127.0.0." + std::to_string(20 + i % 10), "/v1/runs/submit",
                              {{"Score", edited.score}, {"RunKey", edited.key.key}, {"Recording", base64(variants[i])}},
                              fifth); // from ten sources, each under its rate
        used += sent.code() == "RunKeyUsed";
    }
    EXPECT_EQ(used, 299);
    EXPECT_EQ(board(pilot).size(), 0u);

    // The real run, with its real score: verified, and the board's first place.
    Reply sent = submit(pilot, real, run.score, run.key.key);
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    json verdict = settled(pilot, sent.body["RunId"]);
    EXPECT_EQ(verdict["Status"], "Verified") << verdict.dump();
    EXPECT_EQ(verdict["Score"], run.score);
    EXPECT_EQ(verdict["Position"], 0);
    json top = boardHolding(pilot, 1)["Leaderboard"];
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]["StatValue"], run.score);

    // Its key is used: the same run again is refused, whoever sends it.
    Reply again = submit(pilot, real, run.score, run.key.key);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.code(), "RunKeyUsed");
    EXPECT_EQ(board(pilot).size(), 1u);

    // Only the verified run keeps its recording; the refused ones keep their verdicts.
    for (const auto& row : readTable("SELECT state, length(recording) FROM runs ORDER BY id")) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(row[1] != "0", row[0] == "verified");
    }
    // Anyone may watch it: the board's first row serves that very recording, with the name.
    ASSERT_EQ(post("/v1/profile/display-name", {{"DisplayName", "Ace"}}, pilot).status, 200);
    Reply watched = post("/v1/runs/recording", {{"StatisticName", "HighScore"}, {"Position", 0}}, stranger);
    ASSERT_EQ(watched.status, 200) << watched.body.dump();
    EXPECT_EQ(watched.body["Recording"], base64(real));
    EXPECT_EQ(watched.body["DisplayName"], "Ace");
    EXPECT_EQ(watched.body["StatValue"], run.score);
    EXPECT_FALSE(watched.body.contains("PlayerId")) << "no other personal data";
    EXPECT_EQ(post("/v1/runs/recording", {{"StatisticName", "HighScore"}, {"Position", 1}}, stranger).code(),
              "RunNotKept");
    EXPECT_EQ(post("/v1/runs/recording", {{"StatisticName", "HighScore"}, {"Position", 10}}, stranger).code(),
              "InvalidField")
        << "the top ten only";
}

TEST_P(VerifiedRuns, TheDayKeysOfADayShareTheDaysSeedAndOnlyAPlayersFirstIsRanked) {
    std::string first = deviceTicket("first-device"), second = deviceTicket("second-device");
    auto dayKey = [&](const std::string& ticket) {
        Reply issued = post("/v1/runs/start", {{"Daily", true}}, ticket);
        EXPECT_EQ(issued.status, 200) << issued.body.dump();
        return issued.body["Keys"][0];
    };
    const json a = dayKey(first), again = dayKey(first), b = dayKey(second);
    EXPECT_EQ(a["Seed"], b["Seed"]) << "every player's key of the day carries the day's seed";
    EXPECT_EQ(a["Seed"], again["Seed"]);
    EXPECT_NE(a["RunKey"], b["RunKey"]);
    EXPECT_EQ(a["Day"], b["Day"]);
    EXPECT_TRUE(a["Ranked"]) << "a player's first run of the day counts";
    EXPECT_FALSE(again["Ranked"]) << "later ones are practice";
    EXPECT_TRUE(b["Ranked"]);
    Reply today = post("/v1/leaderboard", {{"StatisticName", "Daily"}}, first);
    ASSERT_EQ(today.status, 200) << today.body.dump();
    EXPECT_EQ(today.body["Day"], a["Day"]);
    EXPECT_EQ(today.body["Leaderboard"].size(), 0u);
    // Tomorrow: another seed, which nobody could have computed from today's.
    advanceClock(24 * 3600);
    first = deviceTicket("first-device"); // a day's ticket has expired with it
    second = deviceTicket("second-device");
    const json tomorrow = dayKey(first);
    EXPECT_NE(tomorrow["Seed"], a["Seed"]);
    EXPECT_NE(tomorrow["Day"], a["Day"]);
    EXPECT_TRUE(tomorrow["Ranked"]);
    // Every process of one database derives the same seed: the secret is the database's.
    restart();
    EXPECT_EQ(dayKey(second)["Seed"], tomorrow["Seed"]);
}

TEST_P(VerifiedRuns, ADaysRunWatchedAndSentAgainUnderAnotherKeyIsRefusedAsACopy) {
    // Every player flies the day's sky: a verified run of the day, watched and re-keyed, would
    // re-play to its score under any player's key of that day.
    RecordedRun run = record("day-pilot", 40, 1, "", true);
    // The bot flies one day's sky alike every time: the rival flies by hand.
    RecordedRun rival = record("day-rival", 40, 2, "", true,
                               R"({"at":5,"do":"drag","dx":-200,"dy":300})" "\n"
                               R"({"at":9,"do":"drag","dx":350,"dy":-100})" "\n");
    ASSERT_GT(run.score, 0);
    std::string pilot = deviceTicket(run.customId);
    json verdict = settled(pilot, submit(pilot, run.recording, run.score, run.key.key).body["RunId"]);
    ASSERT_EQ(verdict["Status"], "Verified") << verdict.dump();

    std::string thief = deviceTicket("thief-device");
    Reply watched = post("/v1/runs/recording", {{"StatisticName", "Daily"}, {"Position", 0}}, thief);
    ASSERT_EQ(watched.status, 200) << watched.body.dump();
    ASSERT_EQ(watched.body["Recording"], base64(run.recording)) << "what WATCH hands anyone";
    // Cut short where the game sampled it, the copy claims the score sampled there.
    const int64_t cut = 3 * replay::kSampleEveryFrames;
    int scoreAtCut = -1;
    rewritten(run.recording, {.sample = [&](replay::StateSample& s) {
                  if (s.frame == cut) scoreAtCut = s.score;
              }});
    ASSERT_GE(scoreAtCut, 0);
    // Refused at once, or queued and refused once re-played.
    const struct {
        const char* what;
        Edit edit;
        int claim;
        bool atOnce;
        const char* code;
    } copies[] = {
        {"as watched", {}, run.score, false, "RunCopied"},
        {"with a setting added", {.header = [](replay::RecordingHeader& h) { h.settings.emplace_back("pad", "1"); }},
         run.score, false, "RunCopied"},
        {"cut short", {.frames = cut}, scoreAtCut, false, "RunCopied"},
        {"without its state samples", {.samples = false}, run.score, true, "InvalidRecording"},
        {"ten unsampled minutes longer, past every run of the day", {.quietFramesAdded = 36'000}, run.score, true,
         "InvalidRecording"},
    };
    for (const auto& copy : copies) {
        Reply issued = post("/v1/runs/start", {{"Daily", true}}, thief);
        ASSERT_EQ(issued.status, 200) << issued.body.dump();
        const IssuedKey key{issued.body["Keys"][0]["RunKey"], std::stoull(issued.body["Keys"][0].value("Seed", "0"), nullptr, 16)};
        ASSERT_EQ(key.seed, run.key.seed) << "the day's seed";
        Reply sent = submit(thief, underKey(rewritten(run.recording, copy.edit), key), copy.claim, key.key);
        if (copy.atOnce) {
            EXPECT_EQ(sent.status, 400) << copy.what << ": " << sent.body.dump();
            EXPECT_EQ(sent.code(), copy.code) << copy.what << ": " << sent.body.dump();
            continue;
        }
        ASSERT_EQ(sent.status, 200) << copy.what << ": " << sent.body.dump();
        json copied = settled(thief, sent.body["RunId"]);
        EXPECT_EQ(copied["Status"], "Refused") << copy.what << ": " << copied.dump();
        EXPECT_EQ(copied["Code"], copy.code) << copy.what << ": " << copied.dump();
    }

    // Another player's own run of the day is its own.
    std::string second = deviceTicket(rival.customId);
    json own = settled(second, submit(second, rival.recording, rival.score, rival.key.key).body["RunId"]);
    EXPECT_EQ(own["Status"], "Verified") << own.dump();
    for (const char* name : {"Daily", "HighScore"}) {
        json shown = boardHolding(thief, 2, name);
        EXPECT_EQ(shown["Leaderboard"].size(), 2u) << name << ": " << shown.dump();
        EXPECT_FALSE(shown.contains("Player")) << name << ": the thief is on no board";
    }
}

TEST_P(VerifiedRuns, ARunWaitsWhileItsReplayerCannotStartAndIsVerifiedOnceItCan) {
    const std::string real = options.replayer, broken = dir() + "/broken-replayer";
    std::ofstream(broken) << "#!/bin/sh\nexit 127\n"; // as the loader ends a program whose library is missing
    ASSERT_EQ(chmod(broken.c_str(), 0755), 0);
    const struct {
        const char* what;
        std::string replayer;
    } faults[] = {{"missing", dir() + "/no-such-replayer"}, {"unable to load", broken}};
    for (const auto& fault : faults) {
        options.replayer = fault.replayer;
        restart();
        RecordedRun run = record(std::string("waiting-") + (&fault == faults ? "1" : "2"), 20);
        std::string pilot = deviceTicket(run.customId);
        Reply sent = submit(pilot, run.recording, run.score, run.key.key);
        ASSERT_EQ(sent.status, 200) << fault.what << ": " << sent.body.dump();
        // A verifier's try is said in the log; the run is not judged by it.
        bool tried = false;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !tried && std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            for (const std::string& line : logLines())
                tried = tried || (line.starts_with("verifier ") && line.find(fault.replayer) != std::string::npos);
        EXPECT_TRUE(tried) << fault.what;
        EXPECT_EQ(post("/v1/runs/status", {{"RunId", sent.body["RunId"]}}, pilot).body["Status"], "Queued")
            << fault.what << ": the re-player's fault is not the run's";
        options.replayer = real;
        restart();
        EXPECT_EQ(settled(pilot, sent.body["RunId"])["Status"], "Verified") << fault.what;
    }
}

TEST_P(VerifiedRuns, ARunSentBeforeItsDeviceWasBroughtToAnAccountIsTheAccounts) {
    options.verifiers = 0; // the run waits while its device moves
    restart();
    RecordedRun run = record("mover", 20);
    std::string device = deviceTicket(run.customId);
    Reply sent = submit(device, run.recording, run.score, run.key.key);
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    Reply made = post("/v1/register",
                      {{"Email", "mover@example.com"}, {"Password", "secret-1"}, {"CustomId", run.customId}}, device);
    ASSERT_EQ(made.status, 200) << made.body.dump();
    const std::string account = made.body["SessionTicket"];
    options.verifiers = 2;
    restart();
    json verdict = settled(account, sent.body["RunId"]);
    EXPECT_EQ(verdict["Status"], "Verified") << "the account asks after the device's run: " << verdict.dump();
    json rows = boardHolding(account, 1)["Leaderboard"];
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows[0]["PlayerId"], made.body["PlayerId"]) << "the verdict lands with the account";
}

TEST(GamesOwnService, AHeadlessDayRunPlaysTheSameUnderTheSameSeed) {
    // The game's own service in a headless run draws its keys from the run's seed, the day's
    // secret too: two fresh data folders fly one day's sky.
    const std::string dir = makeTempDir("zelvora-own-day");
    const std::string script = dir + "/daily.jsonl";
    std::ofstream(script) << R"({"at":2,"do":"press","object":"Daily"})" << "\n"
                          << R"({"at":3,"do":"press","object":"PlayToday"})" << "\n";
    auto play = [&](const std::string& name) {
        const std::string command = std::string(ZV_BIN_DIR) + "/zelvora --headless --scene 'Main Menu' --autoplay" +
                                    " --seconds 40 --seed 3 --script " + script + " --data-dir " + dir + "/" + name +
                                    " --record-run " + dir + "/" + name + ".zvr 2>/dev/null";
        std::string output;
        if (FILE* out = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (size_t n = fread(buffer, 1, sizeof buffer, out)) output.append(buffer, n);
            EXPECT_EQ(pclose(out), 0) << output;
        }
        return json::parse(output.substr(0, output.find('\n')), nullptr, false);
    };
    const json first = play("first"), second = play("second");
    const replay::RecordingHeader a = headerOf(fileBytes(dir + "/first.zvr")), b = headerOf(fileBytes(dir + "/second.zvr"));
    EXPECT_FALSE(a.runKey.empty()) << "played under a key of the day";
    EXPECT_EQ(a.seed, b.seed) << "the same day's seed";
    for (const char* part : {"score", "x", "y", "frames"}) EXPECT_EQ(first[part], second[part]) << part;
    std::filesystem::remove_all(dir);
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
    // While nothing re-plays, 300 copies of the flooder's own run, each under a key of its own
    // (asked as it goes), sent from ten sources (each under its rate): only its share waits.
    options.verifiers = 0;
    restart();
    std::vector<std::int64_t> queued;
    int refused = 0;
    IssuedKey key = issueKey(flooder);
    for (int i = 0; i < 300; ++i) {
        Reply sent = postFrom("127.0.0." + std::to_string(10 + i % 10), "/v1/runs/submit",
                              {{"Score", flood.score}, {"RunKey", key.key}, {"Recording", base64(underKey(flood.recording, key))}},
                              flooder);
        if (sent.status == 200) {
            queued.push_back(sent.body["RunId"].get<std::int64_t>());
            key = issueKey(flooder);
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
    // once the verifier starts, at most one of the flooder's runs goes before it. One verifier, so
    // that the verdicts come in the order the runs were taken, however long each re-play takes.
    Reply sent = submit(player, honest.recording, honest.score, honest.key.key);
    ASSERT_EQ(sent.status, 200) << sent.body.dump();
    const std::int64_t honestRun = sent.body["RunId"];
    options.verifiers = 1;
    restart();
    EXPECT_EQ(settled(player, honestRun).value("Status", ""), "Verified");
    // The copies were re-keyed: each re-played under its own key's sky.
    for (std::int64_t id : queued) EXPECT_EQ(settled(flooder, id).value("Code", ""), "ScoreNotReproduced");
    std::vector<std::int64_t> order = verdictOrder(logLines());
    auto at = std::find(order.begin(), order.end(), honestRun);
    ASSERT_NE(at, order.end());
    EXPECT_LE(at - order.begin(), 1) << "served in turn, not behind the whole burst";
    EXPECT_EQ(board(player).size(), 1u);
}

TEST_P(VerifiedRuns, OneSourceSubmitsAtItsRateAndEveryReplayGetsTheCpuTimeOfItsClaimedLength) {
    std::string pilot = deviceTicket("rated-device");
    // Refused submissions count too: the rate is taken before the key or the recording is read.
    const std::string someKey(32, 'a');
    int answered = 0;
    Reply last;
    do {
        last = postFrom("127.0.0.7", "/v1/runs/submit", {{"Score", 1}, {"RunKey", someKey}, {"Recording", "AAAA"}}, pilot);
        ++answered;
    } while (last.status == 403 && answered < 1000);
    EXPECT_EQ(last.status, 429) << last.body.dump();
    EXPECT_EQ(last.code(), "TooManyRuns");
    EXPECT_GT(std::stoi(last.retryAfter), 0);
    EXPECT_EQ(answered, 61) << "sixty submissions in ten minutes from one source";
    EXPECT_EQ(postFrom("127.0.0.8", "/v1/runs/submit", {{"Score", 1}, {"RunKey", someKey}, {"Recording", "AAAA"}}, pilot)
                  .code(),
              "RunKeyNotYours")
        << "another source is not held";

    // A forty-second run gets a few seconds of CPU; half an hour of play gets the limit.
    RecordedRun run = record("budget", 40);
    std::string player = deviceTicket(run.customId);
    replay::RecordingHeader h = headerOf(run.recording);
    IssuedKey key = issueKey(player);
    h.runKey = key.key;
    h.seed = key.seed;
    replay::RecordingWriter writer(h);
    for (int i = 0; i < 60 * 60 * 29; ++i) writer.frame(1.0 / 60, {}, {});
    ASSERT_EQ(submit(player, run.recording, run.score, run.key.key).status, 200);
    ASSERT_EQ(submit(player, writer.finish(), run.score, key.key).status, 200);
    std::vector<std::string> budgets;
    for (const std::string& line : logLines())
        if (auto at = line.find(" s of CPU for "); at != std::string::npos)
            budgets.push_back(line.substr(line.rfind('(', at) + 1, line.find(')', at) - line.rfind('(', at) - 1));
    ASSERT_EQ(budgets.size(), 2u);
    EXPECT_EQ(budgets[0], "3 s of CPU for 37 s of play");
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
    Reply sent = submit(pilot, writer.finish(), run.score, run.key.key);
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
        Reply sent = submit(ticket, run.recording, run.score, run.key.key);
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
