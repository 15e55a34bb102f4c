#pragma once

#include "server/store/connection_pool.h"
#include "server/store/store.h"

#include <string>

struct pg_conn;

namespace zv::server {

/// The store in a PostgreSQL database, for several service processes in front of one database.
/// A pool of connections with prepared statements; each write that touches more than one row
/// is one transaction. The schema is brought up to date when the store opens.
class PostgresStore final : public Store {
public:
    /// Connects to `address` (a postgresql:// address) and migrates; requests share up to
    /// `connections` connections, opened as they are needed.
    PostgresStore(const std::string& address, int connections);
    ~PostgresStore() override;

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
    PoolUse poolUse() const override { return pool_.use(); }
    bool sharedByProcesses() const override { return true; }

private:
    class Connection;
    /// Runs `op` on a free connection; inside one transaction when `transaction`.
    template <class Op> auto with(bool transaction, Op&& op);
    void migrate(Connection& connection);
    /// Decides `update` inside the transaction running on `db`, holding the counters' rows.
    bool holdBrakes(Connection& db, const BrakeUpdate& update, std::int64_t now);

    ConnectionPool<Connection> pool_;
};

} // namespace zv::server
