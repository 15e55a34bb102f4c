#include "services/backend_client.h"
#include "services/private_files.h"

#include "platform/compat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace zv {

using Json = nlohmann::json;

namespace {

constexpr int workerCount = 2; ///< requests are not serialised: a slow one does not hold up the rest

// Anything outside 200 to 299 counts as a failure, so a 304 ends in the failure handler.
bool succeeded(int status) { return status >= 200 && status < 300; }

/// The form an address is kept under: the service compares addresses without case.
std::string addressKey(std::string address) {
    for (char& c : address) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return address;
}

/// The device tokens a file keeps: lines "address token"; at most this many, each bounded.
constexpr size_t mostDeviceTokens = 32;
constexpr size_t longestTokenLine = 400;

// A missing key and an explicit null both become nullopt; a value that is not a string throws,
// which `deliver` reports as BadAnswer.
std::optional<std::string> optionalString(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

PlayerProfile readProfile(const Json& j) {
    return PlayerProfile{j.value("PlayerId", std::string()), optionalString(j, "DisplayName")};
}

// Missing fields take defaults here, but `deliver` insists on PlayerId and SessionTicket, so a
// login answer lacking either still fails.
LoginResult readLogin(const Json& j) {
    LoginResult r;
    r.PlayerId = j.value("PlayerId", std::string());
    r.NewlyCreated = j.value("NewlyCreated", false);
    if (auto it = j.find("InfoResultPayload"); it != j.end() && it->is_object()) {
        CombinedInfoResult info;
        if (auto p = it->find("PlayerProfile"); p != it->end() && p->is_object())
            info.PlayerProfile = readProfile(*p);
        r.InfoResultPayload = std::move(info);
    }
    return r;
}

// Without a VirtualCurrency key the map stays empty, which is not an error; a balance that is not
// a number throws.
InventoryResult readInventory(const Json& j) {
    InventoryResult r;
    if (auto it = j.find("VirtualCurrency"); it != j.end())
        for (auto& [code, balance] : it->items()) r.VirtualCurrency[code] = balance.get<int>();
    return r;
}

DisplayNameResult readDisplayName(const Json& j) { return {j.value("DisplayName", std::string())}; }

LeaderboardEntry readEntry(const Json& e) {
    return LeaderboardEntry{e.at("Position").get<int>(), e.value("PlayerId", std::string()),
                            optionalString(e, "DisplayName"), e.at("StatValue").get<int>()};
}

LeaderboardResult readLeaderboard(const Json& j) {
    LeaderboardResult r;
    for (const Json& e : j.at("Leaderboard")) r.Leaderboard.push_back(readEntry(e));
    r.Day = j.value("Day", std::string());
    if (auto it = j.find("Player"); it != j.end() && it->is_object()) r.Player = readEntry(*it);
    return r;
}

// Ignores the content, yet `deliver` has parsed the body by then, so a success answer must still
// be valid JSON.
EmptyResult readNothing(const Json&) { return {}; }

// Dereferences `info`, so callers check first that it is set.
Json infoRequest(const std::optional<CombinedInfoRequest>& info) {
    return Json{{"GetPlayerProfile", info->GetPlayerProfile}};
}

/// Turns an answer body into the task that hands the result to the success handler.
template <class Result>
std::function<std::function<void()>(const Json&)> decoder(BackendClient::OnSuccess<Result> ok,
                                                          Result (*read)(const Json&)) {
    // Works in two steps: reading the body happens inside `deliver`, where a decoding exception
    // can still become a failure, while the returned task just calls the handler with the finished
    // result. `ok` is moved out, so a decoder serves for one answer.
    return [ok = std::move(ok), read](const Json& body) mutable {
        Result result = read(body);
        return std::function<void()>([ok = std::move(ok), result = std::move(result)] { ok(result); });
    };
}

} // namespace

// With no address set this gives, for instance, "GetRunStatus failed: no answer NoAnswer: no
// backend address is set".
std::string BackendError::report() const {
    std::string r = operation + " failed: ";
    r += httpStatus == 0 ? std::string("no answer") : "HTTP " + std::to_string(httpStatus);
    if (!code.empty()) r += " " + code;
    if (!message.empty()) r += ": " + message;
    return r;
}

// Carries a request from `send` to `deliver`. It has one owner at a time, and `deliver` moves the
// failure handler out of it, so a job is delivered once.
struct BackendClient::Job {
    uint32_t request = 0;
    std::string operation;
    BackendExchange exchange;
    bool keepsTicket = false;
    std::function<std::function<void()>(const Json&)> decode;
    OnError failed;
};

BackendClient::BackendClient(std::string address, Poster toMainThread, BackendTransport transport)
    : address_(std::move(address)), toMainThread_(std::move(toMainThread)), transport_(std::move(transport)) {
    // A transport passed in takes precedence over the address. With neither, `transport_` stays
    // empty and `send` answers with an error.
    if (!transport_ && !address_.empty()) {
        agent_ = std::make_shared<HttpAgent>();
        transport_ = httpBackendTransport(address_, agent_);
    }
    if (!toMainThread_) toMainThread_ = [](std::function<void()>) {}; // no world to answer to: dropped
}

BackendClient::~BackendClient() {
    *alive_ = false; // an answer still on its way finds no client
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a worker about to sleep cannot miss it, and before the cancel
        // below, so that a worker whose exchange is cut short drops the answer. A transport
        // supplied by the caller has no agent to cancel, so the joins wait for its exchange to
        // return.
        stopping_ = true;
    }
    if (agent_) agent_->cancel(); // a game that quits never waits for the network
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

void BackendClient::setAsyncTransport(AsyncBackendTransport transport) { async_ = std::move(transport); }

std::string BackendClient::healthUrl() const {
    return address_.empty() ? std::string() : address_ + "/v1/health";
}

void BackendClient::setTitleId(std::string titleId) {
    std::lock_guard lock(mutex_);
    titleId_ = std::move(titleId);
}

// Returns a copy taken under the lock. The request methods call this before `send`, which takes
// the same non-recursive mutex itself.
std::string BackendClient::titleId() const {
    std::lock_guard lock(mutex_);
    return titleId_;
}

std::string BackendClient::playerId() const {
    std::lock_guard lock(mutex_);
    return playerId_;
}

bool BackendClient::deviceSession() const {
    std::lock_guard lock(mutex_);
    return deviceSession_;
}

bool BackendClient::loggedIn() const {
    std::lock_guard lock(mutex_);
    return !ticket_.empty();
}

void BackendClient::loginWithCustomId(const CustomIdLoginRequest& r, OnSuccess<LoginResult> ok,
                                      OnError failed) {
    // The `true` passed to `send` marks a login: `deliver` then stores the ticket and player id
    // that later requests use.
    Json body{{"TitleId", titleId()}, {"CustomId", r.CustomId}, {"CreateAccount", r.CreateAccount}};
    if (r.InfoRequestParameters) body["InfoRequestParameters"] = infoRequest(r.InfoRequestParameters);
    send("LoginWithCustomId", "/v1/login/custom-id", body.dump(), true, decoder(std::move(ok), readLogin),
         std::move(failed));
}

void BackendClient::loginWithEmail(const EmailLoginRequest& r, OnSuccess<LoginResult> ok, OnError failed) {
    Json body{{"TitleId", titleId()}, {"Email", r.Email}, {"Password", r.Password}};
    {
        std::lock_guard lock(mutex_);
        if (auto kept = deviceTokens_.find(addressKey(r.Email)); kept != deviceTokens_.end())
            body["DeviceToken"] = kept->second;
    }
    if (r.CustomId) body["CustomId"] = *r.CustomId;
    if (r.InfoRequestParameters) body["InfoRequestParameters"] = infoRequest(r.InfoRequestParameters);
    send("LoginWithEmailAddress", "/v1/login/email", body.dump(), true, decoder(std::move(ok), readLogin),
         std::move(failed));
}

void BackendClient::registerUser(const RegisterRequest& r, OnSuccess<LoginResult> ok, OnError failed) {
    Json body{{"TitleId", titleId()},
              {"Email", r.Email},
              {"Password", r.Password},
              {"RequireBothUsernameAndEmail", r.RequireBothUsernameAndEmail}};
    if (r.CustomId) body["CustomId"] = *r.CustomId;
    send("RegisterUser", "/v1/register", body.dump(), true, decoder(std::move(ok), readLogin),
         std::move(failed));
}

void BackendClient::sendAccountRecoveryEmail(const RecoveryMailRequest& r, OnSuccess<EmptyResult> ok,
                                             OnError failed) {
    // The title comes from the request here, not from `titleId_` as in the other calls.
    Json body{{"TitleId", r.TitleId}, {"Email", r.Email}};
    send("SendAccountRecoveryEmail", "/v1/account/recovery", body.dump(), false,
         decoder(std::move(ok), readNothing), std::move(failed));
}

void BackendClient::updateDisplayName(const DisplayNameRequest& r, OnSuccess<DisplayNameResult> ok,
                                      OnError failed) {
    Json body{{"TitleId", titleId()}, {"DisplayName", r.DisplayName}};
    send("UpdateDisplayName", "/v1/profile/display-name", body.dump(), false,
         decoder(std::move(ok), readDisplayName), std::move(failed));
}

void BackendClient::getUserInventory(const InventoryRequest&, OnSuccess<InventoryResult> ok, OnError failed) {
    Json body{{"TitleId", titleId()}};
    send("GetUserInventory", "/v1/inventory", body.dump(), false, decoder(std::move(ok), readInventory),
         std::move(failed));
}

void BackendClient::updatePlayerStatistics(const StatisticsUpdateRequest& r, OnSuccess<EmptyResult> ok,
                                           OnError failed) {
    // Starting from an explicit array makes an empty list go out as [] instead of null.
    Json updates = Json::array();
    for (const StatisticUpdate& u : r.Statistics)
        updates.push_back(Json{{"StatisticName", u.StatisticName}, {"Value", u.Value}});
    Json body{{"TitleId", titleId()}, {"Statistics", std::move(updates)}};
    send("UpdatePlayerStatistics", "/v1/statistics/update", body.dump(), false,
         decoder(std::move(ok), readNothing), std::move(failed));
}

void BackendClient::getLeaderboard(const LeaderboardRequest& r, OnSuccess<LeaderboardResult> ok,
                                   OnError failed) {
    Json body{{"TitleId", titleId()},
              {"StatisticName", r.StatisticName},
              {"StartPosition", r.StartPosition},
              {"MaxResultsCount", r.MaxResultsCount}};
    send("GetLeaderboard", "/v1/leaderboard", body.dump(), false, decoder(std::move(ok), readLeaderboard),
         std::move(failed));
}

std::string BackendClient::base64(const std::vector<uint8_t>& bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each group of three bytes, full or not, yields four characters: 4 bytes give (4 + 2) / 3 * 4
    // = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into 24 bits and cuts them into four 6-bit digits. The two bytes
        // 0x4D 0x61 give 0x4D6100, whose digits 19, 22 and 4 are T, W and E; the absent third byte
        // becomes padding, so the result is "TWE=".
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= bytes[i + 2];
        out += digits[group >> 18];
        out += digits[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return out;
}

namespace {

RunQueuedResult readRunQueued(const Json& j) { return RunQueuedResult{j.at("RunId").get<int64_t>()}; }

RunStatusResult readRunStatus(const Json& j) {
    RunStatusResult r;
    r.Status = j.at("Status").get<std::string>();
    r.Score = j.value("Score", 0);
    if (j.contains("Position")) r.Position = j.at("Position").get<int>();
    if (j.contains("DayPosition")) r.DayPosition = j.at("DayPosition").get<int>();
    r.Code = j.value("Code", std::string());
    return r;
}

RunKeysResult readRunKeys(const Json& j) {
    RunKeysResult r;
    for (const Json& k : j.at("Keys")) {
        IssuedRunKey key;
        key.RunKey = k.at("RunKey").get<std::string>();
        const std::string seed = k.at("Seed").get<std::string>();
        size_t used = 0;
        key.Seed = std::stoull(seed, &used, 16);
        if (used != seed.size() || seed.size() != 16) throw std::invalid_argument("Seed: not 16 hexadecimal digits");
        key.ExpiresAt = k.at("ExpiresAt").get<int64_t>();
        key.Day = k.value("Day", std::string());
        key.Ranked = k.value("Ranked", true);
        r.Keys.push_back(std::move(key));
    }
    return r;
}

/// `text` in base64 decoded; throws when it is not base64.
std::vector<uint8_t> fromBase64(const std::string& text) {
    auto digit = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) throw std::invalid_argument("Recording: not base64");
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + size_t(k)];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0 || (v[k] = digit(c)) < 0) throw std::invalid_argument("Recording: not base64");
        }
        const uint32_t group = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out.push_back(uint8_t(group >> 16));
        if (padding < 2) out.push_back(uint8_t(group >> 8));
        if (padding < 1) out.push_back(uint8_t(group));
    }
    return out;
}

RunRecordingResult readRunRecording(const Json& j) {
    RunRecordingResult r;
    r.Position = j.at("Position").get<int>();
    r.DisplayName = optionalString(j, "DisplayName");
    r.StatValue = j.at("StatValue").get<int>();
    r.Recording = fromBase64(j.at("Recording").get<std::string>());
    return r;
}

/// What a submission without a recording answers; it never leaves the game.
constexpr const char* noRecording = "NoRecording";

} // namespace

void BackendClient::submitRun(const RunSubmission& r, OnSuccess<RunQueuedResult> ok, OnError failed) {
    // The request is made either way, so that a replay of the run makes the same requests in the
    // same order whether or not the game that recorded it still had the run's recording.
    std::string body;
    if (!r.Recording.empty() && !r.RunKey.empty())
        body = Json{{"TitleId", titleId()},
                    {"Score", r.Score},
                    {"RunKey", r.RunKey},
                    {"Recording", base64(r.Recording)}}
                   .dump();
    send("SubmitRun", "/v1/runs/submit", std::move(body), false, decoder(std::move(ok), readRunQueued),
         std::move(failed));
}

void BackendClient::startRuns(const RunKeysRequest& r, OnSuccess<RunKeysResult> ok, OnError failed) {
    Json body{{"TitleId", titleId()}, {"Count", r.Count}};
    if (r.Daily) body["Daily"] = true;
    send("StartRuns", "/v1/runs/start", body.dump(), false, decoder(std::move(ok), readRunKeys), std::move(failed));
}

void BackendClient::getRunRecording(const RunRecordingRequest& r, OnSuccess<RunRecordingResult> ok,
                                    OnError failed) {
    Json body{{"TitleId", titleId()}, {"StatisticName", r.StatisticName}, {"Position", r.Position}};
    send("GetRunRecording", "/v1/runs/recording", body.dump(), false, decoder(std::move(ok), readRunRecording),
         std::move(failed));
}

void BackendClient::getRunStatus(const RunStatusRequest& r, OnSuccess<RunStatusResult> ok, OnError failed) {
    Json body{{"TitleId", titleId()}, {"RunId", r.RunId}};
    send("GetRunStatus", "/v1/runs/status", body.dump(), false, decoder(std::move(ok), readRunStatus),
         std::move(failed));
}

void BackendClient::send(std::string operation, std::string path, std::string body, bool keepsTicket,
                         std::function<std::function<void()>(const Json&)> decode, OnError failed) {
    auto job = std::make_unique<Job>();
    // Numbered before a route is chosen, so held requests count as well and `answer` can match a
    // recording by number.
    job->request = sent_++;
    job->operation = std::move(operation);
    job->exchange = BackendExchange{std::move(path), std::move(body), {}};
    job->keepsTicket = keepsTicket;
    job->decode = std::move(decode);
    job->failed = std::move(failed);
    // Held jobs wait for `answer`; this comes before the other routes, so nothing reaches the
    // network while holding.
    if (holding_) {
        job->exchange.body.clear(); // it goes nowhere, and may hold a password
        held_.push_back(std::move(job));
        return;
    }
    if (async_ && !address_.empty()) {
        if (job->exchange.body.empty()) {
            deliver(*job, BackendAnswer{0, {}, noRecording}); // a submission with nothing to submit
            return;
        }
        job->exchange.ticket = ticket_;
        // The reference stays valid when ownership passes to `waiting`, because the Job itself
        // does not move. The callback shares that ownership, which keeps the exchange alive for as
        // long as the transport holds the callback.
        const BackendExchange& exchange = job->exchange;
        std::shared_ptr<Job> waiting(std::move(job));
        // `alive` is a copy of the shared flag, so it can be read after the client is destroyed;
        // `this` is used just when it still says true.
        async_(exchange, [this, alive = alive_, waiting](const BackendAnswer& answer) {
            if (*alive) deliver(*waiting, answer);
        });
        return;
    }
    if (!transport_) {
        // Offline: the error still arrives later, as every answer does.
        deliver(*job, BackendAnswer{0, {}, "no backend address is set"});
        return;
    }
    if (job->exchange.body.empty()) {
        deliver(*job, BackendAnswer{0, {}, noRecording}); // a submission with nothing to submit
        return;
    }
    if (!threadsAvailable) {
        // No workers: the exchange happens now; its handler still runs on a later frame.
        job->exchange.ticket = ticket_;
        deliver(*job, transport_(job->exchange));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // The ticket is fixed when the request is queued. One queued before a login has been
        // delivered goes out with the ticket of that earlier moment.
        job->exchange.ticket = ticket_;
        queue_.push_back(std::move(job));
        // Counted under the same lock as the push, so `waitUntilIdle` cannot see a queued job and
        // a count of zero.
        ++pending_;
        // Threads start on demand: the first and second queued requests each add one, and later
        // ones share those two. Answers can therefore arrive in a different order from the
        // requests.
        if (workers_.size() < size_t(workerCount)) workers_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
}

void BackendClient::work() {
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            // The condition is checked again after each wake-up, so a spurious one, or a job
            // already taken by the other worker, sends the thread back to sleep.
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the lock, so a slow exchange blocks neither the other worker nor callers of
        // `send`.
        const BackendAnswer answer = transport_(job->exchange);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return; // the client is going: nobody is left to hand the answer to
        }
        deliver(*job, answer);
        {
            std::lock_guard lock(mutex_);
            // Lowered after `deliver`, so once the count reaches zero the handlers have been
            // posted to the main thread, though not necessarily run.
            --pending_;
        }
        idle_.notify_all();
    }
}

void BackendClient::deliver(Job& job, const BackendAnswer& answer) {
    // What the observer is told: the answer as it came, but for a session ticket, the keys of runs
    // to come (a recording is public once its run is on a board) and a watched run's recording.
    ServiceAnswer noted{
        ServiceAnswer::Kind::Backend, job.request, job.operation, answer.status, answer.body, answer.error};
    if (Json whole = Json::parse(answer.body, nullptr, false); whole.is_object()) {
        bool leftOut = false;
        for (const char* secret : {"SessionTicket", "DeviceToken", "Recording"})
            if (whole.contains(secret)) {
                whole[secret] = ticketLeftOut;
                leftOut = true;
            }
        if (auto keys = whole.find("Keys"); keys != whole.end() && keys->is_array())
            for (Json& key : *keys)
                if (key.is_object()) {
                    key["RunKey"] = ticketLeftOut;
                    key["Seed"] = "0000000000000000";
                    leftOut = true;
                }
        if (leftOut) noted.body = whole.dump();
    }
    auto tell = [&](std::function<void()> handler) {
        return [observer = observer_, noted = std::move(noted), handler = std::move(handler)] {
            if (*observer) (*observer)(noted);
            handler();
        };
    };
    BackendError error{job.operation, answer.status, {}, {}};
    if (answer.status == 0) {
        error.code = answer.error == noRecording ? noRecording : "NoAnswer";
        error.message = answer.error;
    } else if (!succeeded(answer.status)) {
        Json body = Json::parse(answer.body, nullptr, false);
        if (body.is_object()) {
            error.code = body.value("code", std::string());
            error.message = body.value("message", std::string());
        }
    } else {
        try {
            Json body = Json::parse(answer.body);
            std::function<void()> deliver = job.decode(body);
            if (job.keepsTicket) {
                std::string ticket = body.at("SessionTicket").get<std::string>();
                std::string player = body.at("PlayerId").get<std::string>();
                const bool device = job.operation == "LoginWithCustomId" || body.value("DeviceLinked", false);
                std::lock_guard lock(mutex_);
                ticket_ = std::move(ticket);
                playerId_ = std::move(player);
                deviceSession_ = device;
                keepDeviceToken(job, body);
            }
            toMainThread_(tell(std::move(deliver)));
            return;
        } catch (const std::exception& e) { // a field of the wrong type or form
            error.code = "BadAnswer";
            error.message = e.what();
        }
    }
    toMainThread_(tell([failed = std::move(job.failed), error = std::move(error)] { failed(error); }));
}

void BackendClient::keepDeviceToken(const Job& job, const Json& answer) {
    auto token = answer.find("DeviceToken");
    if (token == answer.end() || !token->is_string() || *token == ticketLeftOut) return; // a replay's
    Json asked = Json::parse(job.exchange.body, nullptr, false);
    if (!asked.is_object() || !asked.contains("Email") || !asked["Email"].is_string()) return;
    std::string key = addressKey(asked["Email"].get<std::string>());
    if (key.size() + token->get<std::string>().size() + 2 > longestTokenLine) return;
    deviceTokens_[key] = token->get<std::string>();
    while (deviceTokens_.size() > mostDeviceTokens) deviceTokens_.erase(deviceTokens_.begin());
    if (deviceTokenFile_.empty()) return;
    std::string lines;
    for (const auto& [address, kept] : deviceTokens_) lines += address + ' ' + kept + '\n';
    writePrivateFile(deviceTokenFile_, lines); // when the disk refuses, the tokens stay in memory for this game
}

void BackendClient::keepDeviceTokensIn(std::string file) {
    std::lock_guard lock(mutex_);
    deviceTokenFile_ = std::move(file);
    std::ifstream in(deviceTokenFile_);
    std::string line;
    while (deviceTokens_.size() < mostDeviceTokens && std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (line.size() > longestTokenLine || space == std::string::npos || space == 0) continue;
        deviceTokens_[addressKey(line.substr(0, space))] = line.substr(space + 1);
    }
}

// Replaces the function behind the shared pointer, so answers already posted but not yet run go to
// the new observer.
void BackendClient::observeAnswers(AnswerObserver observer) { *observer_ = std::move(observer); }

void BackendClient::holdRequests() { holding_ = true; }

// Plays a recorded answer into a held request. Number and operation must both match; otherwise
// `why` is filled, the request stays held and the result is false. Requests may be answered in any
// order.
bool BackendClient::answer(const ServiceAnswer& a, std::string& why) {
    auto it =
        std::find_if(held_.begin(), held_.end(), [&](const auto& job) { return job->request == a.request; });
    if (it == held_.end()) {
        why = "the recording answers backend request #" + std::to_string(a.request) + " (" + a.operation +
              "), which the game has not made";
        return false;
    }
    if ((*it)->operation != a.operation) {
        why = "backend request #" + std::to_string(a.request) + " is " + (*it)->operation +
              ", and the recording answers " + a.operation;
        return false;
    }
    // Taken out of the list before delivery, so the same request cannot be answered twice.
    std::unique_ptr<Job> job = std::move(*it);
    held_.erase(it);
    deliver(*job, BackendAnswer{a.status, a.body, a.error});
    return true;
}

// Waits for requests given to the worker threads. Held requests and those sent through the
// asynchronous transport are not counted.
void BackendClient::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_ == 0; });
}

} // namespace zv
