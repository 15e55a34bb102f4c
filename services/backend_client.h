#pragma once
// The game backend client: accounts, display names, inventory, statistics and the leaderboard of
// the game's own service (`zelvora-server`), over HTTP with JSON bodies.
//
// Every request returns at once. The exchange runs on one of the client's worker threads; then
// exactly one of its two handlers, success or error, is handed to the main thread (through the
// world's mailbox) and runs at the start of a later frame. No frame ever waits on the network.
//
// A login (device, e-mail or registration) leaves a session ticket in the client, and every later
// request carries it; the game itself keeps no login state. An e-mail login or registration also
// leaves the device's token for that address, which the next e-mail login of the address shows:
// the service then knows the device logged in there before, and strangers' guesses at the
// address do not hold it. The tokens are kept in a file when the client is given one.
//
// Every answer (the failure of an offline client too) is told to the answer observer just
// before its handler runs, without the ticket: a recording keeps them as the run's input. A
// replay's client holds its requests instead of sending them and takes the recorded answers.

#include "platform/device.h"
#include "services/backend_requests.h"
#include "services/http_agent.h"

#include <nlohmann/json_fwd.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv {

/// Why a request failed: no answer at all, or the service refused it.
struct BackendError {
    std::string operation; ///< the request, e.g. "LoginWithCustomId"
    int httpStatus = 0;    ///< 0: no answer came (no service, refused, timed out)
    std::string code;      ///< the service's machine code, or "NoAnswer" / "BadAnswer"
    std::string message;   ///< readable text from the service or the transport

    /// The whole report on one line: operation, status, code and message. Never holds a secret.
    std::string report() const;
};

/// One exchange with the service: a POST of a JSON body to `path`.
struct BackendExchange {
    std::string path;
    std::string body;
    std::string ticket; ///< empty before a login
};

/// The service's answer to an exchange.
struct BackendAnswer {
    int status = 0;    ///< 0: no answer came
    std::string body;  ///< JSON
    std::string error; ///< transport error when status is 0
};

/// Carries exchanges to the service; called on worker threads, so it must be safe to call from
/// several at once.
using BackendTransport = std::function<BackendAnswer(const BackendExchange&)>;

/// Carries an exchange without a thread (a web page's fetch): returns at once, and `done` gets
/// the answer later on the main thread.
using AsyncBackendTransport =
    std::function<void(const BackendExchange&, std::function<void(const BackendAnswer&)> done)>;

/// The HTTP transport to the service at `address` ("http://127.0.0.1:8631"), through `agent`:
/// each exchange ends within the agent's deadline (10 s in all), answers over 1 MiB are refused,
/// and connections are kept for the next exchange.
BackendTransport httpBackendTransport(std::string address,
                                      std::shared_ptr<HttpAgent> agent = std::make_shared<HttpAgent>());

class BackendClient {
public:
    /// Hands a task to the main thread (`World::post`, or the device's mailbox).
    using Poster = std::function<void(std::function<void()>)>;
    template <class Result> using OnSuccess = std::function<void(const Result&)>;
    using OnError = std::function<void(const BackendError&)>;

    /// A client of the service at `address`; empty: offline, every request fails. `transport`
    /// replaces the HTTP one (tests slow it down or cut it).
    BackendClient(std::string address, Poster toMainThread, BackendTransport transport = {});
    /// Cancels the HTTP exchanges on the way (they end at once) and drops their handlers; waits
    /// only for a replaced transport to return.
    ~BackendClient();
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    /// Sends every exchange through `transport` from now on (a build without threads); the
    /// answers reach their handlers as any answer does, on a later frame.
    void setAsyncTransport(AsyncBackendTransport transport);

    /// The service's health endpoint, a plain GET that answers 200 while it runs ("" offline).
    std::string healthUrl() const;
    /// The title every request names.
    void setTitleId(std::string titleId);
    std::string titleId() const;
    /// Whether a login has left a ticket.
    bool loggedIn() const;
    /// The player the latest login answered ("" before one): the leaderboard marks its row.
    std::string playerId() const;
    /// Whether the ticket is this device's own: from the device login, or from an e-mail login
    /// that brought the device along. Only such a ticket can bring the device to an account.
    bool deviceSession() const;

    /// Logs in with the game's own identifier; keeps the ticket.
    void loginWithCustomId(const CustomIdLoginRequest& r, OnSuccess<LoginResult> ok, OnError failed);
    /// Logs in with an e-mail address and password; keeps the ticket.
    void loginWithEmail(const EmailLoginRequest& r, OnSuccess<LoginResult> ok, OnError failed);
    /// Makes an e-mail account and logs in with it; keeps the ticket.
    void registerUser(const RegisterRequest& r, OnSuccess<LoginResult> ok, OnError failed);
    /// Asks for an account-recovery mail; answers the same whether the address is known or not.
    void sendAccountRecoveryEmail(const RecoveryMailRequest& r, OnSuccess<EmptyResult> ok, OnError failed);
    /// Sets the logged-in player's display name.
    void updateDisplayName(const DisplayNameRequest& r, OnSuccess<DisplayNameResult> ok, OnError failed);
    /// Reads the logged-in player's currency balances.
    void getUserInventory(const InventoryRequest& r, OnSuccess<InventoryResult> ok, OnError failed);
    /// Sets statistics of the logged-in player (the service keeps what its rule says).
    void updatePlayerStatistics(const StatisticsUpdateRequest& r, OnSuccess<EmptyResult> ok, OnError failed);
    /// Reads a statistic's board.
    void getLeaderboard(const LeaderboardRequest& r, OnSuccess<LeaderboardResult> ok, OnError failed);
    /// Sends a run's recording with its score, for the service to re-play before the board
    /// takes the score. Without a recording nothing goes out: it fails with "NoRecording".
    void submitRun(const RunSubmission& r, OnSuccess<RunQueuedResult> ok, OnError failed);
    /// Asks where a submitted run stands.
    void getRunStatus(const RunStatusRequest& r, OnSuccess<RunStatusResult> ok, OnError failed);
    /// Asks for keys of runs to come, or for the day's run's key.
    void startRuns(const RunKeysRequest& r, OnSuccess<RunKeysResult> ok, OnError failed);
    /// Reads the verified recording of a row of a board's top ten.
    void getRunRecording(const RunRecordingRequest& r, OnSuccess<RunRecordingResult> ok, OnError failed);
    /// `bytes` in base64 (RFC 4648, with padding): how a recording travels in a submission.
    static std::string base64(const std::vector<uint8_t>& bytes);

    /// Blocks until every request sent so far has been answered and its handler handed over. For
    /// headless runs that step in lock with the service; the game's frames never call it.
    void waitUntilIdle();

    /// Tells `observer` of every answer from now on, on the main thread (see `ServiceAnswer`).
    void observeAnswers(AnswerObserver observer);
    /// Sends nothing from now on: each request waits for `answer` to hand it its answer.
    void holdRequests();
    /// Hands the held request `a.request` its answer; its handler runs at the start of the next
    /// frame. False, with `why`, when no such request waits or it is another operation.
    bool answer(const ServiceAnswer& a, std::string& why);
    /// What a recorded answer holds in place of a login's session ticket and device token (and
    /// of the keys of runs to come, and of a watched run's recording).
    static constexpr const char* ticketLeftOut = "(left out of recordings)";
    /// Keeps the device tokens of e-mail logins in `file` (read now, rewritten whole, by a
    /// rename, when a login brings a new one), so that they outlast the game.
    void keepDeviceTokensIn(std::string file);
    /// Requests made so far (main thread): the number the next one gets.
    uint32_t requestsMade() const { return sent_; }

private:
    struct Job;
    void send(std::string operation, std::string path, std::string body, bool keepsTicket,
              std::function<std::function<void()>(const nlohmann::json& body)> decode, OnError failed);
    void work();
    /// Hands `job`'s handler its answer through the main thread, told to the observer first.
    void deliver(Job& job, const BackendAnswer& answer);
    /// Keeps the device token an e-mail login's answer brought (under `mutex_`).
    void keepDeviceToken(const Job& job, const nlohmann::json& answer);

    std::string address_;
    Poster toMainThread_;
    std::shared_ptr<HttpAgent> agent_; ///< the HTTP transport's, cancelled when the client goes
    BackendTransport transport_;
    AsyncBackendTransport async_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); ///< false once the client is gone

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::unique_ptr<Job>> queue_;
    std::vector<std::thread> workers_;
    std::string titleId_;
    std::string ticket_;
    std::map<std::string, std::string> deviceTokens_; ///< by lower-case e-mail address
    std::string deviceTokenFile_;                     ///< "" : kept in memory only
    std::string playerId_;
    bool deviceSession_ = false;
    int pending_ = 0;
    bool stopping_ = false;
    // Main thread only:
    uint32_t sent_ = 0; ///< requests made so far; the next one's number
    bool holding_ = false;
    std::vector<std::unique_ptr<Job>> held_;
    std::shared_ptr<AnswerObserver> observer_ = std::make_shared<AnswerObserver>();
};

} // namespace zv
