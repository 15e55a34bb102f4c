#pragma once

#include "server/store/connection_pool.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zv::server {

/// A player as the profile shows it.
struct PlayerProfile {
    std::string playerId;                   ///< the backend identifier
    std::optional<std::string> displayName; ///< absent until the player sets one
};

/// A live session ticket as the store keeps it.
struct SessionRow {
    std::string playerId;       ///< the ticket's player
    std::int64_t expiresAt = 0; ///< Unix seconds from which it is refused
};

/// The runs waiting for their re-play.
struct RunQueueState {
    std::int64_t depth = 0;                        ///< runs queued
    std::optional<std::int64_t> oldestSubmittedAt; ///< Unix seconds the oldest of them was submitted
};

/// The result of a device login.
struct DeviceAccount {
    std::string playerId; ///< the device's player
    bool created = false; ///< true when this login made the account
};

/// What the store keeps of an e-mail login.
struct EmailAccount {
    std::string playerId;     ///< the address's player
    std::string passwordHash; ///< encoded Argon2id hash
};

/// One statistic change sent by a player.
struct StatisticUpdate {
    std::string name;       ///< statistic name
    std::int32_t value = 0; ///< the value sent
};

/// One row of a leaderboard.
struct LeaderboardEntry {
    int position = 0;                       ///< 0-based rank over the whole board
    std::string playerId;                   ///< the player's backend identifier
    std::optional<std::string> displayName; ///< absent for a player without one
    std::int32_t value = 0;                 ///< the kept value
};

/// One counter of a brake (failed logins, recovery mails) as the store keeps it; a counter the
/// store does not hold reads as all zeros.
struct BrakeCount {
    int attempts = 0;         ///< attempts counted
    std::int64_t firstAt = 0; ///< Unix seconds of the first counted attempt
    std::int64_t lastAt = 0;  ///< Unix seconds of the latest counted attempt
};

/// A change to brake counters that the caller decides while the store holds them: no other
/// request, in this process or another on the same database, reads or writes them meanwhile.
struct BrakeUpdate {
    std::vector<std::string> names; ///< the counters taken, by name
    std::int64_t forgetAfter = 0;   ///< counters idle this many seconds are forgotten first
    /// Changes the counts (in the order of `names`); answering false leaves every one as it was.
    /// A count changed to 0 attempts is forgotten.
    std::function<bool(std::vector<BrakeCount>&)> decide;
};

/// The database cannot be reached (stopped, restarting, or every connection busy); the request
/// may be tried again shortly.
struct StoreUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A recovery mail for the outbox.
struct RecoveryMail {
    std::string address;        ///< the normalised address it goes to
    std::string titleId;        ///< the title that asked for it
    std::string subject;        ///< mail subject
    std::string body;           ///< mail text, carrying the reset token
    std::string tokenHash;      ///< digest of the token
    std::int64_t expiresAt = 0; ///< Unix seconds after which the token is refused
};

/// A key the service issued for one run: a run is verified only under a key of its own player,
/// unused and unexpired, and re-played under the key's seed.
struct RunKeyRow {
    std::string runKey;   ///< 32 hexadecimal digits
    std::string playerId; ///< the player it was issued to
    std::uint64_t seed = 0;
    std::int64_t issuedAt = 0, expiresAt = 0; ///< Unix seconds
    std::string day;                          ///< a day's run's UTC day ("2025-01-31"); empty for any other
    bool ranked = true;                       ///< a day's run: the player's first of that day
    std::optional<std::int64_t> usedAt;       ///< when a run was submitted under it
};

/// A submitted run that passed its checks, to be queued.
struct NewRun {
    std::string playerId;     ///< who submitted it
    std::string runKey;       ///< the key it was played under
    std::uint64_t seed = 0;   ///< the key's seed, which its re-play is played under
    std::string day;          ///< a ranked day's run's day: its score enters that day's board too
    std::string recording;    ///< the recording's bytes in base64, as submitted
    std::int32_t claimed = 0; ///< the score the game said the run made
    int cpuSeconds = 0;       ///< the CPU time its re-play may take
};

/// What became of a run handed to the queue.
struct QueueOutcome {
    enum class Kind { queued, keyUsed, full };
    Kind kind = Kind::queued; ///< queued; its key was used meanwhile; the player's runs fill their share
    std::int64_t id = 0;      ///< the run's id, when queued
};

/// A submitted run waiting for its re-play.
struct QueuedRun {
    std::int64_t id = 0;
    std::string playerId;     ///< who submitted it
    std::string recording;    ///< the recording's bytes in base64, as submitted
    std::int32_t claimed = 0; ///< the score the game said the run made
    int cpuSeconds = 0;       ///< the CPU time its re-play may take
    std::uint64_t seed = 0;   ///< the seed of its key, which it is re-played under
    std::string day;          ///< a ranked day's run's day
    bool daySeed = false;     ///< played under a day's key (ranked or not): the seed every player of that day flies
};

/// Whether a run verified before under a queued run's seed passed through the state `state`
/// (a sample's hash) after `frame` frames; with no state, whether one was sampled there at all.
using EarlierRuns = std::function<bool(std::int64_t frame, std::optional<std::uint64_t> state)>;

/// A board's row with the verified recording behind it.
struct BoardRun {
    LeaderboardEntry entry;
    std::string recording; ///< base64
};

/// What a verifier found of a run.
struct RunVerdict {
    bool verified = false;  ///< the re-play reproduced the claim
    std::int32_t score = 0; ///< the re-played score; 0 when the re-play did not end
    std::string code;       ///< the refusal's machine code; empty when verified
    std::string message;    ///< readable English
    /// A verified day's run's sampled states (frame, sample hash), kept with it (empty for any
    /// other run): a later run that passes through one of them under the same seed is this run again.
    std::vector<std::pair<std::int64_t, std::uint64_t>> states;
};

/// A submitted run as its player may read it.
struct RunStatus {
    enum class State { queued, verified, refused };
    State state = State::queued;
    std::int32_t claimed = 0;
    std::int32_t score = 0;      ///< the re-played score, once verified
    std::string code, message;   ///< why it was refused
    std::optional<int> position;    ///< the player's place on the board, once verified
    std::optional<int> dayPosition; ///< a ranked day's run's player's place on the day's board
};

/// Where the service keeps its accounts. Credentials arrive already hashed; every write is on
/// disk when its call returns. Implementations are safe to call from many threads.
class Store {
public:
    virtual ~Store() = default;

    /// The live session of a ticket (by digest), if any.
    virtual std::optional<SessionRow> session(const std::string& ticketHash, std::int64_t now) = 0;
    /// A player's live sessions at most: a new one ends the oldest beyond them.
    static constexpr int sessionsKept = 8;
    /// Records a session ticket (by digest) for `playerId`, in the transaction that ends the
    /// player's expired sessions and those older than its newest `sessionsKept`; answers the
    /// digests of the sessions it ended while live.
    virtual std::vector<std::string> addSession(const std::string& ticketHash, const std::string& playerId,
                                                std::int64_t expiresAt, std::int64_t now) = 0;

    /// Finds the device's player, creating one when `create`; nothing when absent and not created.
    virtual std::optional<DeviceAccount> deviceLogin(const std::string& deviceHash, bool create,
                                                     std::int64_t now) = 0;
    /// Creates an e-mail account; nothing when the (normalised) address already has one.
    virtual std::optional<std::string>
    createEmailAccount(const std::string& address, const std::string& passwordHash, std::int64_t now) = 0;
    /// The account of a normalised address, if any.
    virtual std::optional<EmailAccount> emailAccount(const std::string& address) = 0;

    /// Moves the device's login from `fromPlayer` to `toPlayer`; false when the device does not
    /// log in as `fromPlayer` (any more). A `fromPlayer` left with no login at all hands over its
    /// best statistics (each kept where better) and, to a player without one, its display name,
    /// and leaves the boards.
    virtual bool linkDevice(const std::string& deviceHash, const std::string& fromPlayer,
                            const std::string& toPlayer) = 0;

    /// The profile of an existing player.
    virtual PlayerProfile profile(const std::string& playerId) = 0;
    /// Sets the player's display name.
    virtual void setDisplayName(const std::string& playerId, const std::string& name) = 0;
    /// The player's balances by currency code.
    virtual std::map<std::string, std::int64_t> currencies(const std::string& playerId) = 0;

    /// Keeps the player's claims, each player's best value: stored for the player, never shown
    /// on the board.
    virtual void updateStatistics(const std::string& playerId,
                                  const std::vector<StatisticUpdate>& updates) = 0;
    /// Puts values on the board, keeping each player's best; a new best is stamped as reached
    /// now, after every earlier one. Only verified runs (and tests) place values.
    virtual void placeOnBoard(const std::string& playerId, const std::vector<StatisticUpdate>& updates) = 0;
    /// Best first, equal values in the order they were reached.
    virtual std::vector<LeaderboardEntry> leaderboard(const std::string& name, int start, int count) = 0;

    /// In one transaction: lets `limits` decide on its counters, and when it admits the mail and
    /// the address has an account, makes the mail's token the account's one live reset code
    /// (voiding any earlier one) and queues the mail, answering its outbox id. Nothing is queued
    /// when `limits` refuses or the address has no account; either way the same statements run.
    virtual std::optional<std::int64_t> queueRecovery(const RecoveryMail& mail, const BrakeUpdate& limits,
                                                      std::int64_t now) = 0;
    /// Uses up a live reset code: sets the new password hash, ends the account's sessions, and
    /// answers the account's address; nothing when the code is unknown, used, voided or expired.
    virtual std::optional<std::string> resetPassword(const std::string& tokenHash,
                                                     const std::string& passwordHash, std::int64_t now) = 0;

    /// Applies `update` to its counters in one transaction; answers what its `decide` answered.
    virtual bool updateBrakes(const BrakeUpdate& update, std::int64_t now) = 0;

    /// Keeps `keys`, issued to their player now; of that player's unused keys (not of a day's
    /// run) only the newest `keepUnused` stay, and its expired unused ones go.
    virtual void addRunKeys(const std::vector<RunKeyRow>& keys, int keepUnused, std::int64_t now) = 0;
    /// Keeps a day's run's key, ranked when it is the player's first of its day (answered so).
    virtual RunKeyRow addDayKey(RunKeyRow key) = 0;
    /// The key `runKey`, if the service issued it (and has not let it go).
    virtual std::optional<RunKeyRow> runKey(const std::string& runKey) = 0;
    /// Marks the key used: a submission under it was refused before its run was queued.
    virtual void useRunKey(const std::string& runKey, std::int64_t now) = 0;
    /// The player's runs waiting for their re-play.
    virtual int waitingRuns(const std::string& playerId) = 0;
    /// The value of the service's secret `name`, made `candidate` by the first to ask: every
    /// process of one database answers the same.
    virtual std::string secret(const std::string& name, const std::string& candidate) = 0;
    /// Queues a run for its re-play under its key, marking the key used, unless the key was used
    /// meanwhile or the player already has `maxQueued` runs waiting (the key then stays unused).
    /// The run takes its turn behind the player's own waiting runs and beside the head of the
    /// queue, so that players are served in turn: one player's burst waits behind itself, not in
    /// front of the others.
    virtual QueueOutcome queueRun(const NewRun& run, int maxQueued, std::int64_t now) = 0;
    /// The row at `position` of the board `name` with the verified recording behind it; nothing
    /// when there is no such row or its recording is not kept.
    virtual std::optional<BoardRun> boardRun(const std::string& name, int position) = 0;
    /// The player's own row of the board `name`, if it has one.
    virtual std::optional<LeaderboardEntry> boardPlace(const std::string& name, const std::string& playerId) = 0;
    /// The run `id` of `playerId`; nothing when that player submitted no such run.
    virtual std::optional<RunStatus> runStatus(std::int64_t id, const std::string& playerId) = 0;
    /// Takes the queued run of the earliest turn (of equal turns the oldest) that no other
    /// verifier holds, lets `judge` re-play it (and look up the runs verified before under its
    /// seed) and keeps
    /// the verdict with the run, a verified score on the board too (and a ranked day's run's on
    /// its day's board), all at once; a refused run lets go of its recording. A verifier that
    /// dies meanwhile leaves the run queued for another; one that throws from `judge` too.
    /// Answers false when no run waits.
    virtual bool verifyNext(const std::string& verifier,
                            const std::function<RunVerdict(const QueuedRun&, const EarlierRuns&)>& judge,
                            std::int64_t now) = 0;

    /// The newest schema version the database records: another process of a newer build may
    /// have migrated it since this one opened it.
    virtual int schemaVersion() = 0;
    /// How many runs wait for their re-play, and since when.
    virtual RunQueueState runQueue() = 0;
    /// How the store's connections are used.
    virtual PoolUse poolUse() const = 0;

    /// Whether several service processes may share this store; their per-process caches could
    /// then miss another process's writes.
    virtual bool sharedByProcesses() const = 0;
};

} // namespace zv::server
