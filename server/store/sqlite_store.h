#pragma once

#include "server/store/connection_pool.h"
#include "server/store/sqlite_connection.h"
#include "server/store/store.h"
#include "server/store/write_queue.h"

#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace zv::server {

/// The store in one SQLite file (WAL). Reads share a pool of connections; writes go through one
/// connection and a group commit with full sync, so an answered write survives a crash.
class SqliteStore final : public Store {
public:
    /// Opens or creates the database at `path` and brings its schema up to date, with
    /// `readers` connections for reads.
    SqliteStore(const std::string& path, int readers);
    ~SqliteStore() override;

    std::optional<SessionRow> session(const std::string& ticketHash, std::int64_t now) override;
    std::vector<std::string> addSession(const std::string& ticketHash, const std::string& playerId, std::int64_t expiresAt,
                    std::int64_t now) override;
    std::optional<DeviceAccount> deviceLogin(const std::string& deviceHash, bool create,
                                             std::int64_t now) override;
    std::optional<std::string> createEmailAccount(const std::string& address, const std::string& passwordHash,
                                                  std::int64_t now) override;
    std::optional<EmailAccount> emailAccount(const std::string& address) override;
    bool linkDevice(const std::string& deviceHash, const std::string& fromPlayer,
                    const std::string& toPlayer) override;
    PlayerProfile profile(const std::string& playerId) override;
    void setDisplayName(const std::string& playerId, const std::string& name) override;
    std::map<std::string, std::int64_t> currencies(const std::string& playerId) override;
    void updateStatistics(const std::string& playerId, const std::vector<StatisticUpdate>& updates) override;
    void placeOnBoard(const std::string& playerId, const std::vector<StatisticUpdate>& updates) override;
    std::vector<LeaderboardEntry> leaderboard(const std::string& name, int start, int count) override;
    void addRunKeys(const std::vector<RunKeyRow>& keys, int keepUnused, std::int64_t now) override;
    RunKeyRow addDayKey(RunKeyRow key) override;
    std::optional<RunKeyRow> runKey(const std::string& runKey) override;
    void useRunKey(const std::string& runKey, std::int64_t now) override;
    int waitingRuns(const std::string& playerId) override;
    std::string secret(const std::string& name, const std::string& candidate) override;
    QueueOutcome queueRun(const NewRun& run, int maxQueued, std::int64_t now) override;
    std::optional<BoardRun> boardRun(const std::string& name, int position) override;
    std::optional<LeaderboardEntry> boardPlace(const std::string& name, const std::string& playerId) override;
    std::optional<RunStatus> runStatus(std::int64_t id, const std::string& playerId) override;
    bool verifyNext(const std::string& verifier, const std::function<RunVerdict(const QueuedRun&, const EarlierRuns&)>& judge,
                    std::int64_t now) override;
    std::optional<std::int64_t> queueRecovery(const RecoveryMail& mail, const BrakeUpdate& limits,
                                              std::int64_t now) override;
    std::optional<std::string> resetPassword(const std::string& tokenHash, const std::string& passwordHash,
                                             std::int64_t now) override;

    bool updateBrakes(const BrakeUpdate& update, std::int64_t now) override;
    int schemaVersion() override;
    RunQueueState runQueue() override;
    PoolUse poolUse() const override { return readers_.use(); }
    bool sharedByProcesses() const override { return false; }

private:
    /// Runs `read` on a free reader connection.
    template <class Read> auto read(Read&& op);
    /// Runs `write` on the writer connection, inside a committed transaction.
    template <class Write> auto write(Write&& op);
    std::string newPlayer(std::int64_t now);
    /// Decides `update` on the writer connection, inside the current write.
    bool holdBrakes(const BrakeUpdate& update, std::int64_t now);
    /// Keeps the best value of each update in `table` ("claims" or the board), on the writer.
    void keepBest(const char* table, const std::string& playerId, const std::vector<StatisticUpdate>& updates,
                  std::optional<std::int64_t> runId = std::nullopt);

    SqliteFileLock lock_; // first in, last out
    SqliteConnection writer_;
    std::int64_t nextReached_ = 0; // order in which statistic values were reached; writer only
    ConnectionPool<SqliteConnection> readers_;
    std::optional<WriteQueue> queue_;
    std::mutex taking_;
    std::set<std::int64_t> taken_; // runs this process's verifiers hold
};

} // namespace zv::server
