#pragma once

#include "server/service/leaderboard_cache.h"
#include "server/service/ticket_cache.h"
#include "server/service/log.h"
#include "server/accounts/brakes.h"
#include "server/accounts/login_throttle.h"
#include "server/accounts/password_hasher.h"
#include "server/runs/run_verifier.h"
#include "server/service/service_options.h"
#include "server/store/store.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace zv::server {

class RequestFields;

/// Who sent a request, as the HTTP layer saw it.
struct Caller {
    std::string ticket; ///< the bearer ticket; empty when none was sent
    std::string source; ///< the peer's IP address, as text
};

/// The service's operations, free of HTTP: each takes the request's body and its caller and
/// answers the JSON body of a success, or throws ApiError.
class Api {
public:
    /// Serves with `store`; the options give titles, lifetimes, hashing and the clock.
    Api(const ServiceOptions& options, Store& store, Log& log);
    ~Api();

    /// Device login with a custom identifier.
    std::string loginWithCustomId(const std::string& body, const Caller& caller);
    /// Registration by e-mail and password.
    std::string registerUser(const std::string& body, const Caller& caller);
    /// Login by e-mail and password.
    std::string loginWithEmail(const std::string& body, const Caller& caller);
    /// Account-recovery mail.
    std::string sendRecoveryMail(const std::string& body, const Caller& caller);
    /// New password with a recovery token.
    std::string resetPassword(const std::string& body, const Caller& caller);
    /// Display name of the ticket's player.
    std::string updateDisplayName(const std::string& body, const Caller& caller);
    /// Inventory and currencies of the ticket's player.
    std::string inventory(const std::string& body, const Caller& caller);
    /// Statistic updates of the ticket's player.
    std::string updateStatistics(const std::string& body, const Caller& caller);
    /// A page of a leaderboard.
    std::string leaderboard(const std::string& body, const Caller& caller);
    /// The page of a leaderboard when the caches hold it and the ticket, without waiting on
    /// anything (the I/O thread's answer); nothing when `leaderboard` must read the store.
    std::optional<std::string> cachedLeaderboard(const std::string& body, const Caller& caller);
    /// Keys for runs to come, or the day's run's key.
    std::string startRuns(const std::string& body, const Caller& caller);
    /// A run's recording with its claimed score, under its key, queued for its re-play.
    std::string submitRun(const std::string& body, const Caller& caller);
    /// The verified recording behind a row of a board's top ten, to watch.
    std::string runRecording(const std::string& body, const Caller& caller);
    /// Where a submitted run stands: queued, verified with its place, or refused.
    std::string runStatus(const std::string& body, const Caller& caller);

    /// The player of a session ticket; throws ApiError 401 when it is missing, unknown or expired.
    std::string ticketPlayer(const std::string& ticket) { return playerOf(ticket); }

    /// Called with every run queued (the service wakes its verifiers).
    void onRunQueued(std::function<void()> queued) { runQueued_ = std::move(queued); }
    /// The checks and the re-play of submitted runs.
    const RunVerifier& verifier() const { return verifier_; }
    /// The board changed behind the requests' back (a verified run): cached pages go.
    void boardChanged() { boards_.changed(); }
    /// Unix seconds now, by the service's clock.
    std::int64_t now() const;

private:
    void checkTitle(const RequestFields& fields) const;
    /// Counts a new account of the caller's source; throws TooManyAttempts when its brake holds.
    void admitNewAccount(const Caller& caller);
    std::string playerOf(const std::string& ticket);
    /// What a leaderboard request asks for, checked; `key` names its page in the cache.
    struct BoardRequest {
        std::string name;
        int start = 0, count = 0;
        std::string key;
    };
    static BoardRequest boardRequest(const RequestFields& fields);
    nlohmann::json openSession(const std::string& playerId);
    /// The device an e-mail login or registration asks to bring along (its `CustomId`), checked
    /// against the request's ticket: only the device's own session may move it.
    struct DeviceMove {
        std::string deviceHash;
        std::string fromPlayer;
    };
    std::optional<DeviceMove> deviceToMove(const RequestFields& fields, const std::string& ticket);
    /// Moves the device to `playerId` and notes the outcome in the login's answer.
    void moveDevice(const std::optional<DeviceMove>& move, const std::string& playerId,
                    nlohmann::json& answer);
    static void checkStatistic(const std::string& name);
    /// The board `name` names ("HighScore", or "Daily": today's), as the store keeps it.
    std::string boardOf(const std::string& name) const;

    const ServiceOptions& options_;
    std::set<std::string> titles_;
    Store& store_;
    Log& log_;
    BrakeRule accountsFrom_; // the brake on new accounts, with the service's own number
    PasswordHasher hasher_;
    LoginThrottle throttle_;
    LeaderboardCache boards_;
    TicketCache tickets_;
    bool cacheBoards_; // always where this process is the store's only one; elsewhere for a moment
    RunVerifier verifier_;
    std::function<void()> runQueued_;
    /// The keys' and seeds' draws when they are drawn from a seed (`runKeyDraws`).
    struct KeyDraws;
    std::unique_ptr<KeyDraws> keyDraws_;
    /// A new key and seed: at random, or the next of `keyDraws_`.
    std::pair<std::string, std::uint64_t> newKey();
    /// A candidate for the secret the days' seeds are made with: at random, or from `keyDraws_`.
    std::string newDaySecret();
};

} // namespace zv::server
