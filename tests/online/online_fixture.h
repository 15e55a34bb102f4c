#pragma once
// The online tests' world: the real backend service on a loopback port (cheap password hashing),
// a wire between the game's client and it that records every exchange and can hold answers back,
// and scenes with the online windows.

#include "online/backend_manager.h"
#include "platform/object.h"
#include "platform/paths.h"
#include "platform/widgets.h"
#include "scenes/game_settings.h"
#include "scenes/online_windows.h"
#include "scenes/scenes.h"
#include "server/service/backend_service.h"
#include "services/backend_client.h"
#include "testing/harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace zv::testing {

using Json = nlohmann::json;

/// The game's backend service over a database in a folder of its own.
class TestService {
public:
    explicit TestService(std::string folder = makeTempDir("zelvora-service"), bool claimsOnBoard = true)
        : folder_(std::move(folder)), claimsOnBoard_(claimsOnBoard) {
        start();
    }
    ~TestService() {
        service_.stop();
        std::error_code ec;
        if (owned_) std::filesystem::remove_all(folder_, ec);
    }
    /// Starts the service, on `port` (a stopped one's again) or on a free one.
    void start(int port = 0) {
        std::filesystem::create_directories(folder_);
        server::ServiceOptions o;
        o.port = port;
        o.databasePath = (std::filesystem::path(folder_) / "backend.db").string();
        o.fastHashing = true;
        o.threads = 4;
        // The game's side of the board: scores are placed at once; the re-play of runs before
        // they enter has the service's own tests (and the tests of runs under keys, which turn
        // this off).
        o.boardTakesClaims = claimsOnBoard_;
        o.logSink = [](std::string_view) {};
        address = "http://127.0.0.1:" + std::to_string(service_.start(o));
    }
    void stop() { service_.stop(); }
    int port() const { return std::stoi(address.substr(address.rfind(':') + 1)); }
    /// Keeps the database folder when the service goes (for a run of the executable).
    void keepFolder() { owned_ = false; }

    std::string address;

private:
    std::string folder_;
    bool claimsOnBoard_ = true;
    bool owned_ = true;
    server::BackendService service_;
};

/// Between the game's client and the service: records each exchange; while held, answers wait.
class Wire {
public:
    explicit Wire(std::string address) : http_(httpBackendTransport(std::move(address))) {}
    ~Wire() { release(); }

    BackendTransport transport() {
        return [this](const BackendExchange& e) {
            {
                std::unique_lock lock(mutex_);
                sent_.push_back(e);
                ++waiting_;
                changed_.notify_all();
                // Held answers are let go after a while at the latest, so a fault cannot hang the test.
                changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !held_; });
                --waiting_;
            }
            return http_(e);
        };
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    /// Blocks until `count` exchanges sit at the wire (at most ten seconds); false if they never came.
    bool waitUntilHolding(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ >= count; });
    }
    /// Exchanges sitting at the wire, not yet sent on.
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    /// The bodies sent to `path`, in order.
    std::vector<Json> sentTo(const std::string& path) const {
        std::lock_guard lock(mutex_);
        std::vector<Json> bodies;
        for (const BackendExchange& e : sent_)
            if (e.path == path) bodies.push_back(Json::parse(e.body));
        return bodies;
    }

private:
    BackendTransport http_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<BackendExchange> sent_;
    int waiting_ = 0;
    bool held_ = false;
};

/// A scene with a canvas and the online windows; a backend manager that logs in when it starts
/// if `loginOnStart`. Registered as "Main Menu" (the stored score is submitted after a login) or
/// any other name.
inline void onlineScene(World& world, bool loginOnStart) {
    Panel& canvas = world.create("Canvas").add<Panel>();
    canvas.stretch = true;
    canvas.size = {0, 0};
    scenes::OnlineWindows online = scenes::addOnlineWindows(world, canvas.object(), scenes::GameSettings{});
    online.manager->loginOnStart = loginOnStart;
    Button& refresh = world.create("GetLeaderboard", online.leaderboardButtons).add<Button>();
    refresh.bind(*online.manager, "GetLeaderboard");
}

/// A harness whose device talks to `address` through `wire` (or straight, without one), opening
/// `scene` from `registerScenes`.
struct OnlineRun {
    OnlineRun(const std::string& address, Wire* wire, const std::function<void(World&)>& registerScenes,
              std::string_view scene, HarnessOptions options = {})
        : h(
              [&](World& w) {
                  auto& device = static_cast<HeadlessDevice&>(w.device());
                  device.backendClient = std::make_shared<BackendClient>(
                      address, device.postToMainThread, wire ? wire->transport() : BackendTransport{});
                  registerScenes(w);
              },
              scene, options) {}

    Harness h;
    BackendManager& manager() { return *BackendManager::instance; }

    /// Lets every answer on the way arrive: waits for the network, then runs a frame; `rounds`
    /// times, for answers that send further requests.
    void settle(int rounds = 3) {
        for (int i = 0; i < rounds; ++i) {
            h.device().waitForAnswers();
            h.step();
        }
    }
    /// The debug lines written so far.
    std::vector<std::string> debugLines() const {
        std::vector<std::string> lines;
        for (const Log::Line& l : h.log().lines())
            if (l.level == Log::Level::Debug) lines.push_back(l.text);
        return lines;
    }
    bool logged(std::string_view text) const {
        for (const std::string& l : debugLines())
            if (l == text) return true;
        return false;
    }
    bool shown(std::string_view name) { return h.find(name) != nullptr; }
    void type(std::string_view field, std::string text) {
        GameObject* o = h.world().findIncludingInactive(field);
        ASSERT_NE(o, nullptr) << field;
        o->get<InputField>()->text = std::move(text);
    }
};

/// A player of the service made outside the game: logs in with its own identifier, and may set
/// a name and a score. Answers run on the client's worker, so each call waits for its answer.
class OtherPlayer {
public:
    OtherPlayer(const std::string& address, const std::string& customId)
        : client_(address, [](std::function<void()> task) { task(); }) {
        client_.setTitleId("ZELVO");
        CustomIdLoginRequest r;
        r.CustomId = customId;
        r.CreateAccount = true;
        client_.loginWithCustomId(
            r, [this](const LoginResult& l) { playerId = l.PlayerId; }, failed());
        client_.waitUntilIdle();
    }
    OtherPlayer& name(const std::string& displayName) {
        client_.updateDisplayName(
            DisplayNameRequest{displayName}, [](const DisplayNameResult&) {}, failed());
        client_.waitUntilIdle();
        return *this;
    }
    OtherPlayer& score(int value) {
        StatisticsUpdateRequest r;
        r.Statistics.push_back({"HighScore", value});
        client_.updatePlayerStatistics(
            r, [](const EmptyResult&) {}, failed());
        client_.waitUntilIdle();
        return *this;
    }
    /// The board's top `count`, as the service has it now.
    std::vector<LeaderboardEntry> top(int count = 10) {
        std::vector<LeaderboardEntry> entries;
        LeaderboardRequest r{"HighScore", 0, count};
        client_.getLeaderboard(
            r, [&](const LeaderboardResult& b) { entries = b.Leaderboard; }, failed());
        client_.waitUntilIdle();
        return entries;
    }

    std::string playerId;

private:
    static BackendClient::OnError failed() {
        return [](const BackendError& e) { ADD_FAILURE() << e.report(); };
    }
    BackendClient client_;
};

} // namespace zv::testing
