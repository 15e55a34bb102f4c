#pragma once
// The records the backend client sends and hands back. Field names are those of the game's data
// and of the service's JSON bodies; a field left at its default is not sent.

#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv {

/// What a login asks the service to send back besides the ticket.
struct CombinedInfoRequest {
    bool GetPlayerProfile = false; ///< include the player's profile
};

/// Log in with an identifier of the game's own (the device's identifier).
struct CustomIdLoginRequest {
    std::string CustomId;
    bool CreateAccount = false; ///< make the account when the identifier is new
    std::optional<CombinedInfoRequest> InfoRequestParameters;
};

/// Log in with an e-mail address and password.
struct EmailLoginRequest {
    std::string Email;
    std::string Password;
    /// The device to bring along: from then on its own login answers this account. Needs the
    /// device's session (its ticket is sent with the request).
    std::optional<std::string> CustomId;
    std::optional<CombinedInfoRequest> InfoRequestParameters;
};

/// Make an account for an e-mail address and password, and log in with it.
struct RegisterRequest {
    std::string Email;
    std::string Password;
    bool RequireBothUsernameAndEmail = false;
    /// The device to bring along to the new account, as for an e-mail login.
    std::optional<std::string> CustomId;
};

/// Ask for an account-recovery mail. It names its title itself.
struct RecoveryMailRequest {
    std::string Email;
    std::string TitleId;
};

/// Set the logged-in player's display name.
struct DisplayNameRequest {
    std::string DisplayName;
};

/// Read the logged-in player's inventory.
struct InventoryRequest {};

/// One statistic to set for the logged-in player.
struct StatisticUpdate {
    std::string StatisticName;
    int Value = 0;
};

/// Set statistics of the logged-in player.
struct StatisticsUpdateRequest {
    std::vector<StatisticUpdate> Statistics;
};

/// Read a statistic's board from a 0-based position.
struct LeaderboardRequest {
    std::string StatisticName;
    int StartPosition = 0;
    int MaxResultsCount = 10;
};

/// A player's public profile.
struct PlayerProfile {
    std::string PlayerId;
    std::optional<std::string> DisplayName; ///< absent until the player sets one
};

/// What a login brought back besides the ticket.
struct CombinedInfoResult {
    std::optional<zv::PlayerProfile> PlayerProfile;
};

/// The answer to a login (device, e-mail or registration).
struct LoginResult {
    std::string PlayerId;
    bool NewlyCreated = false;
    std::optional<CombinedInfoResult> InfoResultPayload;
};

/// The answer to an inventory read: balances by currency code.
struct InventoryResult {
    std::map<std::string, int> VirtualCurrency;
};

/// The answer to a display-name change.
struct DisplayNameResult {
    std::string DisplayName;
};

/// One row of a board.
struct LeaderboardEntry {
    int Position = 0; ///< 0-based
    std::string PlayerId;
    std::optional<std::string> DisplayName;
    int StatValue = 0;
};

/// The answer to a board read, best first.
struct LeaderboardResult {
    std::vector<LeaderboardEntry> Leaderboard;
    std::string Day;                     ///< the day's board: its UTC day
    std::optional<LeaderboardEntry> Player; ///< the logged-in player's own row, when it is on the board
};

/// Keys for runs to come: `Count` of them (up to five), or the day's run's (`Daily`).
struct RunKeysRequest {
    int Count = 1;
    bool Daily = false;
};

/// A key the service issued for one run.
struct IssuedRunKey {
    std::string RunKey;  ///< 32 hexadecimal digits
    uint64_t Seed = 0;   ///< sent as 16 hexadecimal digits
    int64_t ExpiresAt = 0;
    std::string Day;     ///< the day's run's UTC day; empty for any other
    bool Ranked = true;  ///< false: a day's run after the player's first of the day (practice)
};

/// The keys the service issued.
struct RunKeysResult {
    std::vector<IssuedRunKey> Keys;
};

/// A run's recording with the score the game saw it make and the key it was played under, for
/// the service to re-play. Without a recording or a key nothing goes out: the submission fails at
/// once with "NoRecording".
struct RunSubmission {
    int Score = 0;
    std::string RunKey;
    std::vector<uint8_t> Recording;
};

/// The verified recording of a board's row (the top ten's), to watch.
struct RunRecordingRequest {
    std::string StatisticName;
    int Position = 0;
};

/// A row's verified run.
struct RunRecordingResult {
    int Position = 0;
    std::optional<std::string> DisplayName;
    int StatValue = 0;
    std::vector<uint8_t> Recording;
};

/// The answer to a submission: the run's number, to ask after it.
struct RunQueuedResult {
    int64_t RunId = 0;
};

/// Where a submitted run stands.
struct RunStatusRequest {
    int64_t RunId = 0;
};

/// "Queued", "Verified" (with the re-played score and the player's place) or "Refused" (with its code).
struct RunStatusResult {
    std::string Status;
    int Score = 0;
    std::optional<int> Position; ///< 0-based
    std::optional<int> DayPosition; ///< the day's run's place on the day's board
    std::string Code;
};

/// The answer to requests that bring nothing back.
struct EmptyResult {};

} // namespace zv
