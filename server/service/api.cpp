#include "server/service/api.h"

#include "server/http/api_error.h"
#include "server/accounts/brakes.h"
#include "server/accounts/device_tokens.h"
#include "server/http/request_fields.h"
#include "server/accounts/secrets.h"
#include "server/accounts/text_rules.h"
#include "server/runs/run_brakes.h"
#include "server/runs/run_keys.h"
#include "server/runs/run_rows.h"

#include "platform/random.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>

namespace zv::server {
namespace {

using nlohmann::json;

/// The one statistic the service keeps: each player's best value.
constexpr const char* highScore = "HighScore";
/// The board of today's run (by the service's clock, in UTC).
constexpr const char* daily = "Daily";
constexpr int ticketBytes = 32;
constexpr int tokenBytes = 32;

std::string answer(const json& body) { return body.dump(); }

BrakeRule accountsRule(const ServiceOptions& options) {
    BrakeRule rule = Brakes::accountsFrom;
    rule.free = options.accountsPerSourceHour;
    return rule;
}

} // namespace

struct Api::KeyDraws {
    std::mutex mutex;
    Random random;
};

Api::Api(const ServiceOptions& options, Store& store, Log& log)
    : options_(options), titles_(options.titleIds.begin(), options.titleIds.end()), store_(store), log_(log),
      accountsFrom_(accountsRule(options)), hasher_(options.hashWorkers, options.hashQueue, options.fastHashing), throttle_(store),
      boards_(store.sharedByProcesses() ? options.sharedBoardSeconds : 0), tickets_(!store.sharedByProcesses()),
      cacheBoards_(!store.sharedByProcesses() || options.sharedBoardSeconds > 0),
      verifier_(RunLimits{options.maxRecordingBytes, options.maxRecordingFrames, options.replayCpuSeconds,
                          options.replayCpuStartSeconds, options.replayCpuSecondsPerMinute,
                          options.replayMemoryBytes, options.replayer}) {
    if (options.runKeyDraws != 0) {
        keyDraws_ = std::make_unique<KeyDraws>();
        keyDraws_->random.reseed(options.runKeyDraws);
    }
}

Api::~Api() = default;

std::pair<std::string, std::uint64_t> Api::newKey() {
    // The key is random either way: it names one run among all of a database's.
    if (!keyDraws_) return {RunKeys::newKey(), RunKeys::newSeed()};
    std::lock_guard lock(keyDraws_->mutex);
    return {RunKeys::newKey(), keyDraws_->random.next()};
}

std::string Api::newDaySecret() {
    if (!keyDraws_) return RunKeys::newSecret();
    // Drawn as the keys' seeds are, so that a headless run of the day plays the same sky under
    // the same seed (on the same UTC day): the secret is the database's from then on.
    std::lock_guard lock(keyDraws_->mutex);
    std::string secret;
    for (int part = 0; part < 4; ++part) secret += RunRows::seedText(keyDraws_->random.next());
    return secret;
}

std::int64_t Api::now() const {
    if (options_.clock) return options_.clock();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void Api::checkTitle(const RequestFields& fields) const {
    std::string title = TextRules::titleId(fields.text("TitleId"));
    if (!titles_.contains(title))
        throw ApiError(403, "UnknownTitle", "TitleId: this service does not serve that title");
}

void Api::admitNewAccount(const Caller& caller) {
    if (accountsFrom_.free <= 0) return;
    BrakeCheck rate({{&accountsFrom_, Brakes::source(caller.source)}}, now());
    store_.updateBrakes(rate.update(), now());
    if (rate.wait() > 0)
        throw ApiError(429, "TooManyAttempts", "too many new accounts from this source; wait and try again",
                       static_cast<int>(rate.wait()));
}

std::string Api::playerOf(const std::string& ticket) {
    if (ticket.empty())
        throw ApiError(401, "TicketRequired", "this request needs an Authorization: Bearer ticket");
    auto invalid = [] { return ApiError(401, "InvalidTicket", "the session ticket is unknown or has expired"); };
    if (ticket.size() != 2 * ticketBytes) throw invalid();
    std::string hash = Secrets::digest(ticket);
    const std::int64_t at = now();
    if (auto known = tickets_.find(hash, at)) return *known;
    std::uint64_t generation = tickets_.generation();
    auto session = store_.session(hash, at);
    if (!session) throw invalid();
    tickets_.keep(hash, session->playerId, session->expiresAt, at, generation);
    return session->playerId;
}

json Api::openSession(const std::string& playerId) {
    std::string ticket = Secrets::randomHex(ticketBytes);
    std::int64_t expiresAt = now() + options_.ticketLifetime.count();
    tickets_.forget(store_.addSession(Secrets::digest(ticket), playerId, expiresAt, now()));
    return {{"PlayerId", playerId}, {"SessionTicket", ticket}, {"TicketExpiresAt", expiresAt}};
}

std::optional<Api::DeviceMove> Api::deviceToMove(const RequestFields& fields, const std::string& ticket) {
    std::optional<std::string> customId = fields.optionalText("CustomId");
    if (!customId) return std::nullopt;
    std::string deviceHash = Secrets::digest(TextRules::customId(*customId));
    std::string player = playerOf(ticket);
    auto device = store_.deviceLogin(deviceHash, false, now());
    if (!device || device->playerId != player)
        throw ApiError(403, "DeviceNotYours", "CustomId: the ticket is not this device's session");
    return DeviceMove{std::move(deviceHash), std::move(player)};
}

void Api::moveDevice(const std::optional<DeviceMove>& move, const std::string& playerId, json& answer) {
    if (!move) return;
    bool linked = store_.linkDevice(move->deviceHash, move->fromPlayer, playerId);
    if (linked) boards_.changed();
    answer["DeviceLinked"] = linked;
}

void Api::checkStatistic(const std::string& name) {
    if (name != highScore)
        throw ApiError(400, "UnknownStatistic", "StatisticName: the service keeps only HighScore");
}

std::string Api::loginWithCustomId(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    std::string device = TextRules::customId(fields.text("CustomId"));
    bool create = fields.flag("CreateAccount", false);
    const json* info = fields.object("InfoRequestParameters");
    bool wantProfile =
        info && RequestFields::flag(*info, "InfoRequestParameters.", "GetPlayerProfile", false);
    const std::string deviceHash = Secrets::digest(device);
    auto account = store_.deviceLogin(deviceHash, false, now());
    if (!account && create) {
        admitNewAccount(caller); // a device seen before logs in without meeting it
        account = store_.deviceLogin(deviceHash, true, now());
    }
    if (!account)
        throw ApiError(404, "AccountNotFound", "no account for this device, and CreateAccount is false");
    json result = openSession(account->playerId);
    result["NewlyCreated"] = account->created;
    result["InfoResultPayload"] = json::object();
    if (wantProfile) {
        PlayerProfile profile = store_.profile(account->playerId);
        json shown = {{"PlayerId", profile.playerId}};
        if (profile.displayName) shown["DisplayName"] = *profile.displayName;
        result["InfoResultPayload"]["PlayerProfile"] = shown;
    }
    return answer(result);
}

std::string Api::registerUser(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    if (fields.flag("RequireBothUsernameAndEmail", false))
        RequestFields::invalid("RequireBothUsernameAndEmail", "the service has no user names; send false");
    std::string address = TextRules::email(fields.text("Email"));
    std::string password = TextRules::password(fields.text("Password"));
    std::optional<DeviceMove> move = deviceToMove(fields, caller.ticket);
    auto taken = [] { return ApiError(409, "EmailTaken", "Email: this address already has an account"); };
    if (store_.emailAccount(address)) throw taken(); // spares a hash; the create checks again
    admitNewAccount(caller);
    const std::string passwordHash = hasher_.hash(password);
    auto playerId = store_.createEmailAccount(address, passwordHash, now());
    if (!playerId) throw taken();
    json result = openSession(*playerId);
    result["DeviceToken"] = DeviceTokens::issue(address, passwordHash);
    moveDevice(move, *playerId, result);
    return answer(result);
}

std::string Api::loginWithEmail(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    std::string address = TextRules::email(fields.text("Email"));
    std::string password = fields.text("Password");
    if (password.size() > 4 * TextRules::maxPassword)
        throw ApiError(400, "InvalidPassword", "Password: must be 6 to 128 characters");
    std::optional<DeviceMove> move = deviceToMove(fields, caller.ticket);
    LoginAttempt attempt{address, Brakes::source(caller.source), std::nullopt};
    std::optional<EmailAccount> account;
    bool looked = false;
    // A device that logged in here before shows its token, made with the account's password
    // hash: it meets its own brake, not the one strangers fill.
    if (std::optional<std::string> token = fields.optionalText("DeviceToken")) {
        account = store_.emailAccount(address);
        looked = true;
        if (account) attempt.device = DeviceTokens::device(*token, address, account->passwordHash);
    }
    if (std::int64_t wait = throttle_.admit(attempt, now()); wait > 0)
        throw ApiError(429, "TooManyAttempts", "too many failed logins for this address; wait and try again",
                       static_cast<int>(wait));
    bool matches = false;
    try {
        if (!looked) account = store_.emailAccount(address);
        if (account)
            matches = hasher_.verify(account->passwordHash, password);
        else
            hasher_.verifyNothing(password); // the same time whether or not the address has an account
    } catch (...) {
        // Busy hashing or a failing database checked nothing: the attempt is given back. When
        // that fails too, it stays counted; the caller hears of the first failure.
        try {
            throttle_.unchecked(attempt, now());
        } catch (const std::exception& failure) {
            log_.write(LogLevel::warning, std::string("a login attempt stays counted: ") + failure.what());
        }
        throw;
    }
    if (!matches) throw ApiError(401, "WrongCredentials", "the e-mail address or the password is wrong");
    throttle_.matched(attempt, now());
    json result = openSession(account->playerId);
    result["DeviceToken"] = DeviceTokens::issue(address, account->passwordHash);
    moveDevice(move, account->playerId, result);
    return answer(result);
}

std::string Api::sendRecoveryMail(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    std::string address = TextRules::email(fields.text("Email"));
    std::string token = Secrets::randomHex(tokenBytes);
    RecoveryMail mail;
    mail.address = address;
    mail.titleId = fields.text("TitleId");
    mail.subject = "Zelvora: reset your password";
    mail.body = "Someone asked to reset the password of the Zelvora account of this address.\n"
                "Your reset code: " +
                token +
                "\nIt works once, within one hour. If you did not ask for it, ignore this mail; "
                "your password stays as it is.\n";
    mail.tokenHash = Secrets::digest(token);
    mail.expiresAt = now() + options_.resetTokenLifetime.count();
    // Known and unknown addresses are counted and looked up alike, in one transaction.
    BrakeCheck limits({{&Brakes::recovery, address}, {&Brakes::recoveryFrom, Brakes::source(caller.source)}},
                      now());
    auto id = store_.queueRecovery(mail, limits.update(), now());
    if (limits.wait() > 0)
        throw ApiError(429, "TooManyAttempts",
                       "too many recovery mails for this address or from this source; wait and try again",
                       static_cast<int>(limits.wait()));
    if (id) log_.write(LogLevel::info, "recovery mail queued: outbox id " + std::to_string(*id), caller.source);
    return answer(json::object()); // the same answer whether or not the address has an account
}

std::string Api::resetPassword(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    std::string token = TextRules::resetToken(fields.text("Token"));
    std::string password = TextRules::password(fields.text("Password"));
    auto address = store_.resetPassword(Secrets::digest(token), hasher_.hash(password), now());
    if (!address) throw ApiError(400, "InvalidResetToken", "the reset token is unknown, used or expired");
    tickets_.forgetAll(); // the account's sessions ended with the reset
    throttle_.reset(*address, Brakes::source(caller.source), now());
    return answer(json::object());
}

std::string Api::updateDisplayName(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    std::string playerId = playerOf(caller.ticket);
    std::string name = TextRules::displayName(fields.text("DisplayName"));
    store_.setDisplayName(playerId, name);
    boards_.changed();
    return answer({{"DisplayName", name}});
}

std::string Api::inventory(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    std::string playerId = playerOf(caller.ticket);
    return answer({{"Inventory", json::array()}, {"VirtualCurrency", store_.currencies(playerId)}});
}

std::string Api::updateStatistics(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    std::string playerId = playerOf(caller.ticket);
    const json& list = fields.array("Statistics", 1, 8);
    std::vector<StatisticUpdate> updates;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string where = "Statistics[" + std::to_string(i) + "].";
        std::string name = RequestFields::text(list[i], where, "StatisticName");
        checkStatistic(name);
        auto value = RequestFields::integer(list[i], where, "Value", INT32_MIN, INT32_MAX);
        updates.push_back({name, static_cast<std::int32_t>(value)});
    }
    store_.updateStatistics(playerId, updates);
    if (options_.boardTakesClaims) {
        store_.placeOnBoard(playerId, updates);
        boards_.changed();
    }
    return answer(json::object());
}

Api::BoardRequest Api::boardRequest(const RequestFields& fields) {
    BoardRequest request;
    request.name = fields.text("StatisticName");
    checkStatistic(request.name);
    request.start = static_cast<int>(fields.integer("StartPosition", 0, 0, 1'000'000));
    request.count = static_cast<int>(fields.integer("MaxResultsCount", 10, 1, 100));
    request.key = request.name + '/' + std::to_string(request.start) + '/' + std::to_string(request.count);
    return request;
}

std::optional<std::string> Api::cachedLeaderboard(const std::string& body, const Caller& caller) {
    if (!cacheBoards_ || caller.ticket.size() != 2 * ticketBytes) return std::nullopt;
    RequestFields fields(body);
    checkTitle(fields);
    if (fields.text("StatisticName") == daily) return std::nullopt; // today's board is read every time
    if (!tickets_.find(Secrets::digest(caller.ticket), now())) return std::nullopt;
    BoardRequest request = boardRequest(fields);
    std::string page;
    if (!boards_.find(request.key, now(), page)) return std::nullopt;
    return page;
}

std::string Api::boardOf(const std::string& name) const {
    if (name == daily) return RunRows::dayBoard(RunKeys::dayOf(now()));
    checkStatistic(name);
    return name;
}

std::string Api::leaderboard(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    std::string player = playerOf(caller.ticket);
    if (fields.text("StatisticName") == daily) {
        // Today's board, with the player's own place: read from its index every time.
        const std::string board = boardOf(daily);
        auto start = static_cast<int>(fields.integer("StartPosition", 0, 0, 1'000'000));
        auto count = static_cast<int>(fields.integer("MaxResultsCount", 10, 1, 100));
        json rows = json::array();
        for (const LeaderboardEntry& entry : store_.leaderboard(board, start, count)) {
            json row = {{"Position", entry.position}, {"PlayerId", entry.playerId}, {"StatValue", entry.value}};
            if (entry.displayName) row["DisplayName"] = *entry.displayName;
            rows.push_back(std::move(row));
        }
        json result = {{"Leaderboard", rows}, {"Day", RunKeys::dayOf(now())}};
        if (std::optional<LeaderboardEntry> own = store_.boardPlace(board, player)) {
            result["Player"] = {{"Position", own->position}, {"PlayerId", own->playerId}, {"StatValue", own->value}};
            if (own->displayName) result["Player"]["DisplayName"] = *own->displayName;
        }
        return answer(result);
    }
    BoardRequest request = boardRequest(fields);
    const std::string& name = request.name;
    const int start = request.start, count = request.count;
    const std::string& key = request.key;
    std::string page;
    // Several processes on one database each keep their own pages, blind to the others' writes:
    // there a page is kept a second at most (`sharedBoardSeconds`), or read every time.
    const std::int64_t at = now();
    if (cacheBoards_ && boards_.find(key, at, page)) return page;
    std::uint64_t generation = boards_.generation();
    json rows = json::array();
    for (const LeaderboardEntry& entry : store_.leaderboard(name, start, count)) {
        json row = {{"Position", entry.position}, {"PlayerId", entry.playerId}, {"StatValue", entry.value}};
        if (entry.displayName) row["DisplayName"] = *entry.displayName;
        rows.push_back(std::move(row));
    }
    page = answer({{"Leaderboard", rows}});
    if (cacheBoards_) boards_.keep(key, generation, page, at);
    return page;
}

std::string Api::startRuns(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    std::string playerId = playerOf(caller.ticket);
    const bool day = fields.flag("Daily", false);
    auto count = static_cast<int>(fields.integer("Count", 1, 0, RunKeys::perRequest));
    BrakeCheck rate({{&RunBrakes::keysFrom, Brakes::source(caller.source)}}, now());
    store_.updateBrakes(rate.update(), now());
    if (rate.wait() > 0)
        throw ApiError(429, "TooManyRuns", "too many run keys asked from this source; wait and try again",
                       static_cast<int>(rate.wait()));
    auto shown = [](const RunKeyRow& key) {
        json k = {{"RunKey", key.runKey}, {"Seed", RunRows::seedText(key.seed)}, {"ExpiresAt", key.expiresAt}};
        if (!key.day.empty()) {
            k["Day"] = key.day;
            k["Ranked"] = key.ranked;
        }
        return k;
    };
    json keys = json::array();
    if (day) {
        // Every player's key of the day carries the day's seed; the first of a player's counts.
        RunKeyRow key{newKey().first, playerId, 0, now(), RunKeys::dayKeyExpiry(now()), RunKeys::dayOf(now()),
                      true, std::nullopt};
        key.seed = RunKeys::daySeed(store_.secret(RunKeys::daySecretName, newDaySecret()), key.day);
        keys.push_back(shown(store_.addDayKey(key)));
    } else {
        std::vector<RunKeyRow> issued;
        for (int i = 0; i < count; ++i) {
            auto [runKey, seed] = newKey();
            issued.push_back(RunKeyRow{runKey, playerId, seed, now(), now() + RunKeys::lifetimeSeconds, {}, true,
                                       std::nullopt});
        }
        store_.addRunKeys(issued, RunKeys::keptPerPlayer, now());
        for (const RunKeyRow& key : issued) keys.push_back(shown(key));
    }
    return answer({{"Keys", keys}});
}

std::string Api::submitRun(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    std::string playerId = playerOf(caller.ticket);
    auto claimed = static_cast<std::int32_t>(fields.integer("Score", INT32_MIN, INT32_MAX));
    std::string runKey = fields.text("RunKey");
    if (!RunKeys::wellFormed(runKey)) RequestFields::invalid("RunKey", "must be 32 lower-case hexadecimal digits");
    // One source's rate first: it costs a counter, before any of the recording is read.
    BrakeCheck rate({{&RunBrakes::submitFrom, Brakes::source(caller.source)}}, now());
    store_.updateBrakes(rate.update(), now());
    if (rate.wait() > 0)
        throw ApiError(429, "TooManyRuns", "too many runs submitted from this source; wait and try again",
                       static_cast<int>(rate.wait()));
    // The key next, still before the recording: one of this player's, unused, not expired.
    std::optional<RunKeyRow> key = store_.runKey(runKey);
    if (!key || key->playerId != playerId)
        throw ApiError(403, "RunKeyNotYours", "RunKey: the service issued no such key to this player");
    if (key->usedAt) throw ApiError(409, "RunKeyUsed", "RunKey: a run was submitted under this key before");
    if (key->expiresAt <= now()) throw ApiError(403, "RunKeyExpired", "RunKey: the key has expired");
    if (store_.waitingRuns(playerId) >= options_.maxQueuedRunsPerPlayer)
        throw ApiError(429, "TooManyRuns",
                       "this player already has " + std::to_string(options_.maxQueuedRunsPerPlayer) +
                           " runs waiting for their re-play; try again once one is settled",
                       RunBrakes::shareRetrySeconds);
    CheckedRun run;
    try {
        run = verifier_.check(fields.text("Recording"), *key);
    } catch (const ApiError&) {
        store_.useRunKey(runKey, now()); // one key, one verdict: a refused recording uses it up
        throw;
    }
    QueueOutcome queued = store_.queueRun(
        {playerId, runKey, key->seed, key->ranked ? key->day : std::string(), run.recording, claimed, run.cpuSeconds},
        options_.maxQueuedRunsPerPlayer, now());
    if (queued.kind == QueueOutcome::Kind::keyUsed)
        throw ApiError(409, "RunKeyUsed", "RunKey: a run was submitted under this key before");
    if (queued.kind == QueueOutcome::Kind::full)
        throw ApiError(429, "TooManyRuns",
                       "this player already has " + std::to_string(options_.maxQueuedRunsPerPlayer) +
                           " runs waiting for their re-play; try again once one is settled",
                       RunBrakes::shareRetrySeconds);
    log_.write(LogLevel::info, "run " + std::to_string(queued.id) + " queued for its re-play (" +
                                   std::to_string(run.cpuSeconds) + " s of CPU for " +
                                   std::to_string(std::llround(run.gameSeconds)) + " s of play)",
               caller.source);
    if (runQueued_) runQueued_();
    return answer({{"RunId", queued.id}, {"Status", "Queued"}});
}

std::string Api::runStatus(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    std::string playerId = playerOf(caller.ticket);
    std::int64_t id = fields.integer("RunId", 1, INT64_MAX);
    auto status = store_.runStatus(id, playerId);
    if (!status) throw ApiError(404, "RunNotFound", "RunId: no such run of this player");
    json result = {{"RunId", id}, {"Claimed", status->claimed}};
    switch (status->state) {
    case RunStatus::State::queued: result["Status"] = "Queued"; break;
    case RunStatus::State::verified:
        result["Status"] = "Verified";
        result["Score"] = status->score;
        if (status->position) result["Position"] = *status->position;
        if (status->dayPosition) result["DayPosition"] = *status->dayPosition;
        break;
    case RunStatus::State::refused:
        result["Status"] = "Refused";
        result["Code"] = status->code;
        result["Message"] = status->message;
        break;
    }
    return answer(result);
}

} // namespace zv::server

namespace zv::server {

std::string Api::runRecording(const std::string& body, const Caller& caller) {
    RequestFields fields(body);
    checkTitle(fields);
    playerOf(caller.ticket);
    const std::string board = boardOf(fields.text("StatisticName"));
    auto position = static_cast<int>(fields.integer("Position", 0, 9)); // the top ten's
    std::optional<BoardRun> run = store_.boardRun(board, position);
    if (!run) throw ApiError(404, "RunNotKept", "Position: no row there, or no verified recording behind it");
    // The player's display name and the run, nothing else of the player.
    json result = {{"Position", run->entry.position}, {"StatValue", run->entry.value}, {"Recording", run->recording}};
    if (run->entry.displayName) result["DisplayName"] = *run->entry.displayName;
    return answer(result);
}

} // namespace zv::server
