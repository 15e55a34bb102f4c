#pragma once
// The one component that talks to the game backend: the device login, e-mail accounts, the
// recovery mail, the display name, the currency read after login (backend_manager.cpp), and the
// leaderboard with its connectivity probe, the runs' keys and submissions, the day's run and the
// watched runs (backend_leaderboard.cpp).
//
// Requests return at once; their handlers (`On...`) run on the main thread in a later frame, and
// only while this manager is still alive. Every failure goes to `OnError`, which writes two debug
// lines and changes nothing on screen. The manager keeps no login state: the backend client holds
// the ticket.
//
// Offline: a request that got no answer at all marks the service unreachable until the next one
// that does (the menu says so), and a device login that got none is tried again every few
// seconds, so that online play resumes by itself when the service is back.

#include "platform/component.h"
#include "platform/instance.h"
#include "platform/sequence.h"
#include "services/backend_requests.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zv {

struct BackendError;
class InputField;
class Text;

/// The longest display name the service takes, in characters.
inline constexpr size_t longestDisplayName = 32;

/// A board row's WATCH button's target: plays that row's verified run.
class RowWatch final : public ComponentOf<RowWatch> {
public:
    int position = 0; ///< the row's 0-based place on its board, set as the row is laid out

    void Watch(); ///< asks the newest backend manager to play the row's run
    void fields(FieldVisitor& v) override;
    Operations operations() const override;
};

class BackendManager final : public ComponentOf<BackendManager> {
public:
    /// The newest backend manager: each new one replaces the one before.
    static inline ClassInstance<BackendManager> instance;
    /// Where a login finds the score to submit: the main menu sets it when it wakes, and it
    /// answers the live menu's stored score, or none while there is no menu.
    static inline std::optional<int> (*menuScoreSource)() = nullptr;

    // --- accounts (scene data) ---
    Ref<GameObject> nameWindow;    ///< asks for a display name; opened by a device login without one
    Ref<Text> messageText;         ///< status line of the account window
    Ref<Text> nameMessage;         ///< why the name window did not take a name
    Ref<InputField> nameInput;     ///< display name entry
    Ref<InputField> emailInput;    ///< e-mail entry
    Ref<InputField> passwordInput; ///< password entry
    bool loginOnStart = false;     ///< the device logs in when the scene starts (the menu sets it)
    /// The stock of run keys is topped up when the scene starts (the level sets it: a run was
    /// just given one).
    bool refillKeysOnStart = false;
    // Configuration, copied from the game's settings by the scene data.
    std::string backendTitleId = "ZELVO";  ///< names the game in every request
    std::string recoveryTitleId = "ZLVRC"; ///< carried only by the account-recovery request

    // --- leaderboard (scene data) ---
    Ref<GameObject> leaderboardWindow; ///< opened once the probe answers
    Ref<GameObject> networkErrorPanel; ///< shown for 3 s when the probe fails
    std::string connectivityProbeUrl;  ///< the probe's address; empty: the backend's health endpoint
    Ref<GameObject> topPosParent;      ///< holds the rank rows and nothing else
    Ref<GameObject> emptyBoardNote;    ///< says how a run gets on the board, while it has no row
    Ref<GameObject> firstPosTemplate;  ///< row of rank 1: three labels, rank, name, score
    Ref<GameObject> secondPosTemplate;
    Ref<GameObject> thirdPosTemplate;
    Ref<GameObject> fourthPosTemplate;
    Ref<GameObject> fifthPosTemplate;
    Ref<GameObject> sixthPosTemplate;
    Ref<GameObject> seventhPosTemplate;
    Ref<GameObject> eightPosTemplate;
    Ref<GameObject> ninthPosTemplate;
    Ref<GameObject> tenthPosTemplate; ///< row of rank 10
    Ref<Text> boardTitle;             ///< "TOP TEN" or "TODAY"
    Ref<Text> playerPlace;            ///< the day's board's day and the player's own place on it
    Ref<Text> boardSwitchCaption;     ///< the other board's name, on the button that shows it
    Ref<GameObject> playTodayButton;  ///< the day's run's button, shown with the day's board (the menu has one)
    Ref<GameObject> allTimeOnly;      ///< shown with the all-time board only (the menu's SUBMIT)
    std::string board = "HighScore";  ///< the board the window shows: "HighScore" (all time) or "Daily"

    /// Names the game towards the backend, then becomes `instance`.
    void awake() override;
    void start() override;
    void fields(FieldVisitor& v) override;
    Operations operations() const override;

    // --- accounts (backend_manager.cpp) ---
    void Login();                ///< device login; creates the account, asks for the profile
    void SubmitNameButton();     ///< sends the name field as the display name
    void RegisterButton();       ///< registers the e-mail and password fields
    void LoginButton();          ///< logs in with the e-mail and password fields
    void ResetPasswordButton();  ///< asks for a recovery mail for the e-mail field
    void GetVirtualCurrencies(); ///< reads the player's currency balances

    void OnSuccess(const LoginResult& result);
    void OnGetUserInventorySuccess(const InventoryResult& result);
    void OnDisplayNameUpdate(const DisplayNameResult& result);
    void OnRegisterSuccess(const LoginResult& result);
    void OnLoginSuccess(const LoginResult& result);
    void OnPasswordReset(const EmptyResult& result);
    /// Shared by every request: "Error while logging In/Creating account", then the error's report.
    void OnError(const BackendError& error);
    /// The account window's requests: says on its message line what went wrong, then `OnError`.
    void OnAccountError(const BackendError& error);
    /// The device login's: `OnError`, then, when no answer came, the login again a little later.
    void OnLoginError(const BackendError& error);
    /// The display name: says on the name window what went wrong, then `OnError`.
    void OnNameError(const BackendError& error);

    // --- leaderboard (backend_leaderboard.cpp) ---
    void LeaderboardButton();        ///< probes the network, then opens the leaderboard window
    void SendLeaderboard(int score); ///< submits `score` as "HighScore"
    void GetLeaderboard();           ///< fetches the top ten; `OnLeaderboardGet` lays out the rows
    void OnLeaderboardUpdate(const EmptyResult& result);
    void OnLeaderboardGet(const LeaderboardResult& result);
    void ShowAllTime(); ///< the window shows the all-time board
    void ShowToday();   ///< the window shows the day's board
    void SwitchBoard(); ///< the window shows the other board
    /// Sends the run that made `score` (its recording, under `runKey`; without either only the
    /// claim counts) for the service to re-play, and tells `status` (when given) how the check
    /// goes: "CHECKING", then "RANK n" once verified, or "REFUSED" (the log says why). Once the
    /// service has taken the run, or refused it for good, the front end stops keeping it for the
    /// next login; a run that found no service, no ticket or a brake is sent again then.
    void SubmitRun(int score, std::vector<uint8_t> recording, std::string runKey, Ref<Text> status = {});
    /// Runs `then` at once when a login has left a ticket, else after a device login that
    /// succeeds (its answer handled as every login's); `failed` when that login fails.
    void WhenLoggedIn(std::function<void()> then, std::function<void()> failed);
    /// Tops the front end's stock of run keys up to `RunKeyStock::kWanted`.
    void RefillKeys();
    void OnRunKeys(const RunKeysResult& result);
    /// Asks for the day's run's key; `then` runs once the front end has it for the next run.
    void AskDailyKey(std::function<void()> then);
    /// Plays the verified run of the board's row at `position` in the front end's replay view.
    void WatchRow(int position);

    /// Whether the latest answer was none at all (no network, no service): the menu says so.
    bool serviceUnreachable() const { return unreachable_; }
    /// How many device logins have asked for a name (opened `nameWindow`) so far.
    int nameRequests() const { return nameRequests_; }
    /// Seconds between two device logins while no answer comes.
    static constexpr float loginRetrySeconds = 5;

    /// The rank templates in rank order: `rankTemplates[i]` is the row of rank i + 1.
    static const std::array<Ref<GameObject> BackendManager::*, 10> rankTemplates;

private:
    Sequence CheckNetworkConnection();
    /// The day's run's button and the window's title follow the board shown.
    void showBoardChoice();
    Sequence LoginAgain();
    /// Opens the board a watched run came back to, when it waits for the login.
    void reopenBoard();
    bool unreachable_ = false;
    bool reopenBoardAfterLogin_ = false;
    int nameRequests_ = 0;
    /// Asks after run `runId` every second until the service has re-played it.
    Sequence WatchRun(int64_t runId, Ref<Text> status);
    /// The score the live main menu read when it started; none outside the menu.
    std::optional<int> menuScore() const { return menuScoreSource ? menuScoreSource() : std::nullopt; }
    /// The device login, answered to `answered` or `failed`.
    void deviceLogin(std::function<void(const LoginResult&)> answered, std::function<void(const BackendError&)> failed);
    /// A handler that calls `method` on this manager if it is still there when the answer comes.
    template <class Result>
    std::function<void(const Result&)> handler(void (BackendManager::*method)(const Result&)) {
        return [self = Ref<BackendManager>(*this), method](const Result& r) {
            BackendManager* m = self.get();
            if (!m) return;
            if constexpr (!std::is_same_v<Result, BackendError>) m->unreachable_ = false; // an answer came
            (m->*method)(r);
        };
    }
    std::function<void(const BackendError&)> errorHandler() { return handler(&BackendManager::OnError); }
};

} // namespace zv
