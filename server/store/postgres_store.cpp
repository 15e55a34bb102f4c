#include "server/store/postgres_store.h"

#include "server/runs/run_rows.h"
#include "server/store/schema.h"
#include "server/accounts/secrets.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace zv::server {
namespace {

/// Every statement the store runs, prepared once per connection under its name.
struct Statement {
    const char* name;
    const char* sql;
};
constexpr Statement statements[] = {
    {"session_player", "SELECT player_id, expires_at FROM sessions WHERE ticket_hash = $1 AND expires_at > $2"},
    {"schema_version", "SELECT COALESCE(MAX(version), 0) FROM schema_migrations"},
    {"run_queue", "SELECT COUNT(*), MIN(submitted_at) FROM runs WHERE state = 'queued'"},
    {"session_prune", "DELETE FROM sessions WHERE player_id = $1 AND expires_at <= $2"},
    {"session_add", "INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES ($1, $2, $3)"},
    {"session_end_older",
     "DELETE FROM sessions WHERE player_id = $1 AND ticket_hash <> $2 AND ticket_hash NOT IN ("
     "SELECT ticket_hash FROM sessions WHERE player_id = $1 AND ticket_hash <> $2 "
     "ORDER BY expires_at DESC, ticket_hash LIMIT $3) RETURNING ticket_hash"},
    {"sessions_end", "DELETE FROM sessions WHERE player_id = $1"},
    {"device_find", "SELECT player_id FROM device_logins WHERE device_hash = $1"},
    {"device_add", "INSERT INTO device_logins (device_hash, player_id) VALUES ($1, $2) "
                   "ON CONFLICT (device_hash) DO NOTHING RETURNING player_id"},
    {"player_add", "INSERT INTO players (id, display_name, created_at) VALUES ($1, NULL, $2)"},
    {"currency_add", "INSERT INTO currencies (player_id, code, balance) VALUES ($1, 'GM', 0)"},
    {"email_find", "SELECT player_id, password_hash FROM email_logins WHERE address = $1"},
    {"email_add", "INSERT INTO email_logins (address, player_id, password_hash) VALUES ($1, $2, $3) "
                  "ON CONFLICT (address) DO NOTHING RETURNING player_id"},
    {"device_link", "UPDATE device_logins SET player_id = $3 WHERE device_hash = $1 AND player_id = $2 "
                    "RETURNING player_id"},
    {"player_logins", "SELECT 1 FROM device_logins WHERE player_id = $1 "
                      "UNION ALL SELECT 1 FROM email_logins WHERE player_id = $1 LIMIT 1"},
    {"statistics_hand_over", "INSERT INTO statistics (player_id, name, value, reached, run_id) "
                             "SELECT $2, name, value, reached, run_id FROM statistics WHERE player_id = $1 "
                             "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, "
                             "reached = excluded.reached, run_id = excluded.run_id "
                             "WHERE excluded.value > statistics.value"},
    {"keys_hand_over", "UPDATE run_keys SET player_id = $2 WHERE player_id = $1"},
    {"runs_hand_over", "UPDATE runs SET player_id = $2 WHERE player_id = $1"},
    {"statistics_drop", "DELETE FROM statistics WHERE player_id = $1"},
    {"name_hand_over", "UPDATE players SET display_name = (SELECT display_name FROM players WHERE id = $1) "
                       "WHERE id = $2 AND display_name IS NULL"},
    {"profile", "SELECT display_name FROM players WHERE id = $1"},
    {"name_set", "UPDATE players SET display_name = $2 WHERE id = $1"},
    {"currencies", "SELECT code, balance FROM currencies WHERE player_id = $1"},
    // Only a better value replaces the stored one, and only then is it stamped as reached.
    {"statistic_best", "INSERT INTO statistics (player_id, name, value, reached, run_id) "
                       "VALUES ($1, $2, $3, nextval('statistics_reached'), $4) ON CONFLICT (player_id, name) "
                       "DO UPDATE SET value = excluded.value, reached = excluded.reached, run_id = excluded.run_id "
                       "WHERE excluded.value > statistics.value"},
    {"claim_best", "INSERT INTO claims (player_id, name, value, reached) "
                   "VALUES ($1, $2, $3, nextval('statistics_reached')) ON CONFLICT (player_id, name) "
                   "DO UPDATE SET value = excluded.value, reached = excluded.reached "
                   "WHERE excluded.value > claims.value"},
    {"board_place", "SELECT (SELECT COUNT(*) FROM statistics AS o WHERE o.name = s.name AND "
                    "(o.value > s.value OR (o.value = s.value AND o.reached < s.reached))) "
                    "FROM statistics AS s WHERE s.player_id = $1 AND s.name = $2"},
    // The player's row is held while its waiting runs are counted: two submissions of one player
    // never both take the last place of its share.
    {"player_hold", "SELECT 1 FROM players WHERE id = $1 FOR UPDATE"},
    {"runs_waiting", "SELECT COUNT(*) FROM runs WHERE player_id = $1 AND state = 'queued'"},
    // Behind the player's own waiting runs, and no earlier than the head of the queue (or, with
    // none waiting, the last turn served): a player's burst waits behind itself.
    {"run_add", "INSERT INTO runs (player_id, run_key, seed, day, recording, claimed, state, submitted_at, turn, "
                "cpu_seconds) VALUES ($1, $2, $3, $4, $5, $6, 'queued', $7, GREATEST("
                "COALESCE((SELECT MAX(turn) + 1 FROM runs WHERE player_id = $1 AND state = 'queued'), 0), "
                "COALESCE((SELECT MIN(turn) FROM runs WHERE state = 'queued'), "
                "(SELECT COALESCE(MAX(turn), 0) FROM runs))), $8) RETURNING id"},
    {"key_take", "UPDATE run_keys SET used_at = $3 WHERE run_key = $1 AND player_id = $2 AND used_at IS NULL "
                 "RETURNING run_key"},
    {"key_use", "UPDATE run_keys SET used_at = $2 WHERE run_key = $1 AND used_at IS NULL"},
    {"key_find", "SELECT run_key, player_id, seed, issued_at, expires_at, day, ranked, used_at FROM run_keys "
                 "WHERE run_key = $1"},
    {"key_add", "INSERT INTO run_keys (run_key, player_id, seed, issued_at, expires_at, day, ranked, used_at) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, NULL)"},
    {"keys_forget_expired", "DELETE FROM run_keys WHERE player_id = $1 AND used_at IS NULL AND expires_at <= $2"},
    {"keys_keep_newest", "DELETE FROM run_keys WHERE player_id = $1 AND used_at IS NULL AND day IS NULL AND "
                         "run_key NOT IN (SELECT run_key FROM run_keys WHERE player_id = $1 AND used_at IS NULL "
                         "AND day IS NULL ORDER BY issued_at DESC, run_key LIMIT $2)"},
    {"day_first", "SELECT 1 FROM run_keys WHERE player_id = $1 AND day = $2 LIMIT 1"},
    {"secret_add", "INSERT INTO service_secrets (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING"},
    {"secret", "SELECT value FROM service_secrets WHERE name = $1"},
    {"board_run", "SELECT s.player_id, p.display_name, s.value, r.recording FROM statistics AS s "
                  "JOIN players AS p ON p.id = s.player_id LEFT JOIN runs AS r ON r.id = s.run_id "
                  "WHERE s.name = $1 ORDER BY s.value DESC, s.reached LIMIT 1 OFFSET $2"},
    {"board_own", "SELECT (SELECT COUNT(*) FROM statistics AS o WHERE o.name = s.name AND "
                  "(o.value > s.value OR (o.value = s.value AND o.reached < s.reached))), p.display_name, s.value "
                  "FROM statistics AS s JOIN players AS p ON p.id = s.player_id "
                  "WHERE s.player_id = $1 AND s.name = $2"},
    {"run_status", "SELECT state, claimed, score, code, message, day FROM runs WHERE id = $1 AND player_id = $2"},
    // The row stays locked until the verdict commits: a verifier that dies meanwhile drops its
    // connection, its transaction rolls back and the run is queued again for the others.
    {"run_take", "SELECT id, player_id, recording, claimed, cpu_seconds, seed, day, "
                 "EXISTS (SELECT 1 FROM run_keys AS k WHERE k.run_key = runs.run_key AND k.day <> '') FROM runs "
                 "WHERE state = 'queued' ORDER BY turn, id LIMIT 1 FOR UPDATE OF runs SKIP LOCKED"},
    {"run_passed", "SELECT 1 FROM run_states WHERE seed = $1 AND frame = $2 AND ($3::text IS NULL OR state = $3) "
                   "AND run_id <> $4 LIMIT 1"},
    {"run_state_add", "INSERT INTO run_states (seed, frame, state, run_id) VALUES ($1, $2, $3, $4)"},
    {"run_settle", "UPDATE runs SET state = $2, score = $3, code = $4, message = $5, settled_at = $6, "
                   "verifier = $7, recording = CASE WHEN $2 = 'verified' THEN recording ELSE '' END WHERE id = $1"},
    {"board", "SELECT s.player_id, p.display_name, s.value FROM statistics AS s "
              "JOIN players AS p ON p.id = s.player_id WHERE s.name = $1 "
              "ORDER BY s.value DESC, s.reached LIMIT $2 OFFSET $3"},
    // Both recovery statements run for an unknown address too, and then change nothing.
    {"code_set", "INSERT INTO reset_codes (player_id, code_hash, expires_at) "
                 "SELECT player_id, $2, $3 FROM email_logins WHERE address = $1 "
                 "ON CONFLICT (player_id) DO UPDATE SET code_hash = excluded.code_hash, "
                 "expires_at = excluded.expires_at"},
    {"outbox_add", "INSERT INTO outbox (address, title_id, subject, body, created_at) "
                   "SELECT address, $2, $3, $4, $5 FROM email_logins WHERE address = $1 RETURNING id"},
    {"code_use", "DELETE FROM reset_codes WHERE code_hash = $1 RETURNING player_id, expires_at"},
    // Rows another transaction holds are left for a later one: no request waits on a stale row.
    {"brakes_forget", "DELETE FROM brake_counts WHERE name IN (SELECT name FROM brake_counts "
                      "WHERE last_at <= $1 LIMIT 100 FOR UPDATE SKIP LOCKED)"},
    // Takes the counter's row lock until the transaction ends (creating it at zero when absent).
    {"brake_hold", "INSERT INTO brake_counts (name, attempts, first_at, last_at) VALUES ($1, 0, 0, 0) "
                   "ON CONFLICT (name) DO UPDATE SET attempts = brake_counts.attempts "
                   "RETURNING attempts, first_at, last_at"},
    {"brake_set", "UPDATE brake_counts SET attempts = $2, first_at = $3, last_at = $4 WHERE name = $1"},
    {"brake_clear", "DELETE FROM brake_counts WHERE name = $1"},
    {"password_set", "UPDATE email_logins SET password_hash = $2 WHERE player_id = $1 RETURNING address"},
};

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

constexpr const char* connectTimeoutSeconds = "3";
constexpr auto poolWait = std::chrono::seconds(4);

} // namespace

/// One connection to the database with the store's statements prepared on it.
class PostgresStore::Connection {
public:
    explicit Connection(const std::string& address) : address_(address) { open(); }
    ~Connection() { PQfinish(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Runs a prepared statement with text parameters (nothing = NULL); answers its rows.
    Result run(const char* name, std::initializer_list<std::optional<std::string>> params) {
        std::vector<const char*> values;
        for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
        Result result(
            PQexecPrepared(db_, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0),
            &PQclear);
        check(result.get(), name);
        return result;
    }
    /// Runs unprepared SQL with text parameters (migrations).
    Result query(const char* sql, std::initializer_list<std::string> params) {
        std::vector<const char*> values;
        for (const auto& param : params) values.push_back(param.c_str());
        Result result(PQexecParams(db_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0),
                      &PQclear);
        check(result.get(), "query");
        return result;
    }
    /// Runs SQL without parameters (transaction control, migrations).
    void exec(const char* sql) {
        Result result(PQexec(db_, sql), &PQclear);
        check(result.get(), "statement");
    }
    /// Reconnects when the connection was lost (the database restarted meanwhile).
    void reviveIfLost() {
        // Nothing arrives on a connection resting in the pool but the server's farewell or the
        // end of the stream (the database stopped meanwhile): such a connection is reopened
        // here, before a request's statement would fail on it.
        pollfd waiting{PQsocket(db_), POLLIN, 0};
        if (PQstatus(db_) == CONNECTION_OK && poll(&waiting, 1, 0) == 0) return;
        PQfinish(db_);
        db_ = nullptr;
        open();
    }
    /// Prepares the store's statements (after the schema exists).
    void prepare() {
        for (const Statement& statement : statements) {
            Result result(PQprepare(db_, statement.name, statement.sql, 0, nullptr), &PQclear);
            check(result.get(), statement.name);
        }
    }
    bool prepared = false; ///< whether `prepare` ran on this connection

private:
    void open() {
        // A database that does not answer fails the request in seconds, not at the kernel's
        // TCP timeout; a connect_timeout in the address itself wins over ours.
        const char* keys[] = {"connect_timeout", "dbname", nullptr};
        const char* values[] = {connectTimeoutSeconds, address_.c_str(), nullptr};
        db_ = PQconnectdbParams(keys, values, 1);
        if (PQstatus(db_) != CONNECTION_OK) {
            std::string message = PQerrorMessage(db_);
            PQfinish(db_);
            db_ = nullptr;
            throw StoreUnavailable("database: cannot connect: " + message);
        }
        PQsetNoticeProcessor(
            db_, [](void*, const char*) {}, nullptr); // "already exists, skipping" and such
        prepared = false;
    }
    void check(PGresult* result, const char* what) {
        ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        std::string message = std::string("database: ") + what + ": " + PQerrorMessage(db_);
        if (lost(result)) throw StoreUnavailable(message);
        throw std::runtime_error(message);
    }
    /// Whether a failure is the database going away rather than a fault of the statement: the
    /// connection broke, or the server is shutting down or starting (SQLSTATE classes 08, 57P).
    bool lost(PGresult* result) const {
        if (PQstatus(db_) != CONNECTION_OK || !result) return true;
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        if (!state) return true; // no answer from the server at all
        std::string_view code(state);
        return code.starts_with("08") || code.starts_with("57P");
    }

    std::string address_;
    PGconn* db_ = nullptr;
};

namespace {

std::optional<std::string> field(const Result& result, int row, int column) {
    if (PQgetisnull(result.get(), row, column)) return std::nullopt;
    return std::string(PQgetvalue(result.get(), row, column),
                       static_cast<size_t>(PQgetlength(result.get(), row, column)));
}
std::int64_t number(const Result& result, int row, int column) {
    return std::stoll(PQgetvalue(result.get(), row, column));
}
int rows(const Result& result) { return PQntuples(result.get()); }

} // namespace

PostgresStore::PostgresStore(const std::string& address, int connections)
    : pool_(connections, [address] { return std::make_unique<Connection>(address); }) {
    migrate(*pool_.lend()); // a database that cannot be reached stops the start here
}

PostgresStore::~PostgresStore() = default;

void PostgresStore::migrate(Connection& db) {
    // Several processes may start at once: one migrates while the others wait on the lock.
    db.exec("SELECT pg_advisory_lock(7220413)");
    struct Unlock {
        Connection& db;
        ~Unlock() {
            try {
                db.exec("SELECT pg_advisory_unlock(7220413)");
            } catch (...) {
            }
        }
    } unlock{db};
    Schema::migrate({Schema::Dialect::postgres, [&db](const std::string& sql) { db.exec(sql.c_str()); },
                     [&db] {
                         std::vector<int> versions;
                         Result found = db.query("SELECT version FROM schema_migrations", {});
                         for (int row = 0; row < rows(found); ++row)
                             versions.push_back(static_cast<int>(number(found, row, 0)));
                         return versions;
                     }});
}

template <class Op> auto PostgresStore::with(bool transaction, Op&& op) {
    auto lease = pool_.lend(poolWait);
    // Every connection stuck on a database that stopped answering: refuse rather than hang.
    if (!lease) throw StoreUnavailable("database: every connection is busy");
    Connection* db = &**lease;
    db->reviveIfLost();
    if (!db->prepared) {
        db->prepare();
        db->prepared = true;
    }
    if (!transaction) return op(*db);
    db->exec("BEGIN");
    try {
        if constexpr (std::is_void_v<decltype(op(*db))>) {
            op(*db);
            db->exec("COMMIT");
        } else {
            auto result = op(*db);
            db->exec("COMMIT");
            return result;
        }
    } catch (...) {
        try {
            db->exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

std::optional<SessionRow> PostgresStore::session(const std::string& ticketHash, std::int64_t now) {
    return with(false, [&](Connection& db) -> std::optional<SessionRow> {
        Result found = db.run("session_player", {ticketHash, std::to_string(now)});
        if (rows(found) == 0) return std::nullopt;
        return SessionRow{*field(found, 0, 0), number(found, 0, 1)};
    });
}

int PostgresStore::schemaVersion() {
    return with(false, [](Connection& db) {
        return static_cast<int>(number(db.run("schema_version", {}), 0, 0));
    });
}

RunQueueState PostgresStore::runQueue() {
    return with(false, [](Connection& db) {
        Result found = db.run("run_queue", {});
        RunQueueState state;
        state.depth = number(found, 0, 0);
        if (state.depth > 0) state.oldestSubmittedAt = number(found, 0, 1);
        return state;
    });
}

std::vector<std::string> PostgresStore::addSession(const std::string& ticketHash, const std::string& playerId,
                                                   std::int64_t expiresAt, std::int64_t now) {
    return with(true, [&](Connection& db) {
        db.run("session_prune", {playerId, std::to_string(now)});
        db.run("session_add", {ticketHash, playerId, std::to_string(expiresAt)});
        Result older = db.run("session_end_older", {playerId, ticketHash, std::to_string(sessionsKept - 1)});
        std::vector<std::string> ended;
        for (int row = 0; row < rows(older); ++row) ended.push_back(*field(older, row, 0));
        return ended;
    });
}

std::optional<DeviceAccount> PostgresStore::deviceLogin(const std::string& deviceHash, bool create,
                                                        std::int64_t now) {
    auto find = [&]() -> std::optional<std::string> {
        return with(false, [&](Connection& db) -> std::optional<std::string> {
            Result found = db.run("device_find", {deviceHash});
            if (rows(found) == 0) return std::nullopt;
            return field(found, 0, 0);
        });
    };
    if (auto known = find()) return DeviceAccount{*known, false};
    if (!create) return std::nullopt;
    try {
        return with(true, [&](Connection& db) {
            std::string id = Secrets::newPlayerId();
            db.run("player_add", {id, std::to_string(now)});
            db.run("currency_add", {id});
            if (rows(db.run("device_add", {deviceHash, id})) == 0)
                throw std::logic_error("device made meanwhile"); // rolls the new player back
            return std::optional<DeviceAccount>(DeviceAccount{id, true});
        });
    } catch (const std::logic_error&) {
        return DeviceAccount{find().value(), false}; // another process made it first
    }
}

std::optional<std::string> PostgresStore::createEmailAccount(const std::string& address,
                                                             const std::string& passwordHash,
                                                             std::int64_t now) {
    try {
        return with(true, [&](Connection& db) -> std::optional<std::string> {
            std::string id = Secrets::newPlayerId();
            db.run("player_add", {id, std::to_string(now)});
            db.run("currency_add", {id});
            if (rows(db.run("email_add", {address, id, passwordHash})) == 0)
                throw std::logic_error("address taken"); // rolls the new player back
            return id;
        });
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}

std::optional<EmailAccount> PostgresStore::emailAccount(const std::string& address) {
    return with(false, [&](Connection& db) -> std::optional<EmailAccount> {
        Result found = db.run("email_find", {address});
        if (rows(found) == 0) return std::nullopt;
        return EmailAccount{*field(found, 0, 0), *field(found, 0, 1)};
    });
}

bool PostgresStore::linkDevice(const std::string& deviceHash, const std::string& fromPlayer,
                               const std::string& toPlayer) {
    return with(true, [&](Connection& db) {
        if (rows(db.run("device_link", {deviceHash, fromPlayer, toPlayer})) == 0) return false;
        if (fromPlayer == toPlayer) return true;
        if (rows(db.run("player_logins", {fromPlayer})) > 0) return true; // still played from elsewhere
        // Nothing logs in as the old player any more: what it reached goes with the device, and
        // so do the run keys it was issued, which the device holds in its stock, and the runs it
        // sent. A run a verifier holds is moved once its verdict is in (the row stays locked till
        // then), so the statistics handed over next hold that verdict too.
        db.run("keys_hand_over", {fromPlayer, toPlayer});
        db.run("runs_hand_over", {fromPlayer, toPlayer});
        db.run("statistics_hand_over", {fromPlayer, toPlayer});
        db.run("statistics_drop", {fromPlayer});
        db.run("name_hand_over", {fromPlayer, toPlayer});
        return true;
    });
}

PlayerProfile PostgresStore::profile(const std::string& playerId) {
    return with(false, [&](Connection& db) {
        Result found = db.run("profile", {playerId});
        if (rows(found) == 0) throw std::runtime_error("profile of a player that does not exist");
        return PlayerProfile{playerId, field(found, 0, 0)};
    });
}

void PostgresStore::setDisplayName(const std::string& playerId, const std::string& name) {
    with(false, [&](Connection& db) { db.run("name_set", {playerId, name}); });
}

std::map<std::string, std::int64_t> PostgresStore::currencies(const std::string& playerId) {
    return with(false, [&](Connection& db) {
        std::map<std::string, std::int64_t> balances;
        Result found = db.run("currencies", {playerId});
        for (int row = 0; row < rows(found); ++row) balances[*field(found, row, 0)] = number(found, row, 1);
        return balances;
    });
}

void PostgresStore::updateStatistics(const std::string& playerId,
                                     const std::vector<StatisticUpdate>& updates) {
    with(updates.size() > 1, [&](Connection& db) {
        for (const StatisticUpdate& update : updates)
            db.run("claim_best", {playerId, update.name, std::to_string(update.value)});
    });
}

void PostgresStore::placeOnBoard(const std::string& playerId, const std::vector<StatisticUpdate>& updates) {
    with(updates.size() > 1, [&](Connection& db) {
        for (const StatisticUpdate& update : updates)
            db.run("statistic_best", {playerId, update.name, std::to_string(update.value), std::nullopt});
    });
}

namespace {

RunKeyRow keyRow(const Result& found) {
    RunKeyRow key;
    key.runKey = *field(found, 0, 0);
    key.playerId = *field(found, 0, 1);
    key.seed = RunRows::seed(*field(found, 0, 2));
    key.issuedAt = number(found, 0, 3);
    key.expiresAt = number(found, 0, 4);
    key.day = field(found, 0, 5).value_or("");
    key.ranked = number(found, 0, 6) != 0;
    if (field(found, 0, 7)) key.usedAt = number(found, 0, 7);
    return key;
}

} // namespace

void PostgresStore::addRunKeys(const std::vector<RunKeyRow>& keys, int keepUnused, std::int64_t now) {
    if (keys.empty()) return;
    with(true, [&](Connection& db) {
        // Room first: of the player's unused keys, the oldest go so that the new ones fit.
        const std::string& player = keys.front().playerId;
        db.run("player_hold", {player});
        db.run("keys_forget_expired", {player, std::to_string(now)});
        db.run("keys_keep_newest", {player, std::to_string(std::max(0, keepUnused - static_cast<int>(keys.size())))});
        for (const RunKeyRow& key : keys)
            db.run("key_add", {key.runKey, key.playerId, RunRows::seedText(key.seed), std::to_string(key.issuedAt),
                               std::to_string(key.expiresAt), std::nullopt, "1"});
    });
}

RunKeyRow PostgresStore::addDayKey(RunKeyRow key) {
    return with(true, [&](Connection& db) {
        db.run("player_hold", {key.playerId}); // two at once: one of them is the day's first
        key.ranked = rows(db.run("day_first", {key.playerId, key.day})) == 0;
        db.run("key_add", {key.runKey, key.playerId, RunRows::seedText(key.seed), std::to_string(key.issuedAt),
                           std::to_string(key.expiresAt), key.day, key.ranked ? "1" : "0"});
        return key;
    });
}

std::optional<RunKeyRow> PostgresStore::runKey(const std::string& runKey) {
    return with(false, [&](Connection& db) -> std::optional<RunKeyRow> {
        Result found = db.run("key_find", {runKey});
        if (rows(found) == 0) return std::nullopt;
        return keyRow(found);
    });
}

void PostgresStore::useRunKey(const std::string& runKey, std::int64_t now) {
    with(false, [&](Connection& db) { db.run("key_use", {runKey, std::to_string(now)}); });
}

int PostgresStore::waitingRuns(const std::string& playerId) {
    return with(false, [&](Connection& db) { return static_cast<int>(number(db.run("runs_waiting", {playerId}), 0, 0)); });
}

std::string PostgresStore::secret(const std::string& name, const std::string& candidate) {
    return with(false, [&](Connection& db) {
        db.run("secret_add", {name, candidate});
        return *field(db.run("secret", {name}), 0, 0);
    });
}

QueueOutcome PostgresStore::queueRun(const NewRun& run, int maxQueued, std::int64_t now) {
    // The player's row is held: two submissions of one player never both take the last place of
    // its share, nor both take one key.
    return with(true, [&](Connection& db) -> QueueOutcome {
            db.run("player_hold", {run.playerId});
            if (number(db.run("runs_waiting", {run.playerId}), 0, 0) >= maxQueued)
                return {QueueOutcome::Kind::full, 0};
            if (rows(db.run("key_take", {run.runKey, run.playerId, std::to_string(now)})) == 0)
                return {QueueOutcome::Kind::keyUsed, 0};
            Result id = db.run("run_add", {run.playerId, run.runKey, RunRows::seedText(run.seed),
                                           run.day.empty() ? std::optional<std::string>() : run.day, run.recording,
                                           std::to_string(run.claimed), std::to_string(now),
                                           std::to_string(run.cpuSeconds)});
            return {QueueOutcome::Kind::queued, number(id, 0, 0)};
    });
}

std::optional<BoardRun> PostgresStore::boardRun(const std::string& name, int position) {
    return with(false, [&](Connection& db) -> std::optional<BoardRun> {
        Result found = db.run("board_run", {name, std::to_string(position)});
        if (rows(found) == 0) return std::nullopt;
        std::optional<std::string> recording = field(found, 0, 3);
        if (!recording || recording->empty()) return std::nullopt;
        return BoardRun{{position, *field(found, 0, 0), field(found, 0, 1), static_cast<std::int32_t>(number(found, 0, 2))},
                        *recording};
    });
}

std::optional<LeaderboardEntry> PostgresStore::boardPlace(const std::string& name, const std::string& playerId) {
    return with(false, [&](Connection& db) -> std::optional<LeaderboardEntry> {
        Result found = db.run("board_own", {playerId, name});
        if (rows(found) == 0) return std::nullopt;
        return LeaderboardEntry{static_cast<int>(number(found, 0, 0)), playerId, field(found, 0, 1),
                                static_cast<std::int32_t>(number(found, 0, 2))};
    });
}

std::optional<RunStatus> PostgresStore::runStatus(std::int64_t id, const std::string& playerId) {
    return with(false, [&](Connection& db) -> std::optional<RunStatus> {
        Result found = db.run("run_status", {std::to_string(id), playerId});
        if (rows(found) == 0) return std::nullopt;
        RunStatus status = RunRows::status(*field(found, 0, 0), static_cast<std::int32_t>(number(found, 0, 1)),
                                           field(found, 0, 2), field(found, 0, 3), field(found, 0, 4));
        const std::optional<std::string> day = field(found, 0, 5);
        if (status.state == RunStatus::State::verified) {
            Result place = db.run("board_place", {playerId, RunRows::boardName});
            if (rows(place) > 0) status.position = static_cast<int>(number(place, 0, 0));
            if (day) {
                Result onDay = db.run("board_place", {playerId, RunRows::dayBoard(*day)});
                if (rows(onDay) > 0) status.dayPosition = static_cast<int>(number(onDay, 0, 0));
            }
        }
        return status;
    });
}

bool PostgresStore::verifyNext(const std::string& verifier,
                               const std::function<RunVerdict(const QueuedRun&, const EarlierRuns&)>& judge,
                               std::int64_t now) {
    return with(true, [&](Connection& db) {
        Result taken = db.run("run_take", {});
        if (rows(taken) == 0) return false;
        QueuedRun run{number(taken, 0, 0),
                      *field(taken, 0, 1),
                      *field(taken, 0, 2),
                      static_cast<std::int32_t>(number(taken, 0, 3)),
                      static_cast<int>(number(taken, 0, 4)),
                      RunRows::seed(field(taken, 0, 5).value_or("")),
                      field(taken, 0, 6).value_or(""),
                      field(taken, 0, 7).value_or("f") == "t"};
        taken.reset();
        const EarlierRuns earlier = [&](std::int64_t frame, std::optional<std::uint64_t> state) {
            return rows(db.run("run_passed", {RunRows::seedText(run.seed), std::to_string(frame),
                                              state ? std::optional(RunRows::seedText(*state)) : std::nullopt,
                                              std::to_string(run.id)})) > 0;
        };
        RunVerdict verdict = judge(run, earlier);
        db.run("run_settle", {std::to_string(run.id), verdict.verified ? "verified" : "refused",
                              std::to_string(verdict.score), verdict.code, verdict.message, std::to_string(now),
                              verifier});
        if (verdict.verified) {
            for (const auto& [frame, state] : verdict.states) // a day's run's alone
                db.run("run_state_add", {RunRows::seedText(run.seed), std::to_string(frame), RunRows::seedText(state),
                                         std::to_string(run.id)});
            db.run("statistic_best", {run.playerId, RunRows::boardName, std::to_string(verdict.score),
                                      std::to_string(run.id)});
            if (!run.day.empty())
                db.run("statistic_best", {run.playerId, RunRows::dayBoard(run.day), std::to_string(verdict.score),
                                          std::to_string(run.id)});
        }
        return true;
    });
}

std::vector<LeaderboardEntry> PostgresStore::leaderboard(const std::string& name, int start, int count) {
    return with(false, [&](Connection& db) {
        std::vector<LeaderboardEntry> entries;
        Result found = db.run("board", {name, std::to_string(count), std::to_string(start)});
        for (int row = 0; row < rows(found); ++row)
            entries.push_back({start + row, *field(found, row, 0), field(found, row, 1),
                               static_cast<std::int32_t>(number(found, row, 2))});
        return entries;
    });
}

namespace {

/// Thrown inside a transaction to roll it back when a brake decided to change nothing.
struct Unchanged {};

} // namespace

bool PostgresStore::holdBrakes(Connection& db, const BrakeUpdate& update, std::int64_t now) {
    db.run("brakes_forget", {std::to_string(now - update.forgetAfter)});
    // Rows are locked in the order of their names, so that two requests holding overlapping
    // counters never wait for each other in a circle.
    std::vector<size_t> order(update.names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return update.names[a] < update.names[b]; });
    std::vector<BrakeCount> counts(update.names.size());
    for (size_t i : order) {
        Result held = db.run("brake_hold", {update.names[i]});
        counts[i] = {static_cast<int>(number(held, 0, 0)), number(held, 0, 1), number(held, 0, 2)};
    }
    if (!update.decide(counts)) return false;
    for (size_t i : order) {
        if (counts[i].attempts == 0)
            db.run("brake_clear", {update.names[i]});
        else
            db.run("brake_set", {update.names[i], std::to_string(counts[i].attempts),
                                 std::to_string(counts[i].firstAt), std::to_string(counts[i].lastAt)});
    }
    return true;
}

bool PostgresStore::updateBrakes(const BrakeUpdate& update, std::int64_t now) {
    try {
        return with(true, [&](Connection& db) {
            if (!holdBrakes(db, update, now)) throw Unchanged{};
            return true;
        });
    } catch (const Unchanged&) {
        return false;
    }
}

std::optional<std::int64_t> PostgresStore::queueRecovery(const RecoveryMail& mail, const BrakeUpdate& limits,
                                                         std::int64_t now) {
    try {
        return with(true, [&](Connection& db) -> std::optional<std::int64_t> {
            if (!holdBrakes(db, limits, now)) throw Unchanged{};
            db.run("code_set", {mail.address, mail.tokenHash, std::to_string(mail.expiresAt)});
            Result id = db.run("outbox_add",
                               {mail.address, mail.titleId, mail.subject, mail.body, std::to_string(now)});
            if (rows(id) == 0) return std::nullopt;
            return number(id, 0, 0);
        });
    } catch (const Unchanged&) {
        return std::nullopt;
    }
}

std::optional<std::string> PostgresStore::resetPassword(const std::string& tokenHash,
                                                        const std::string& passwordHash, std::int64_t now) {
    return with(true, [&](Connection& db) -> std::optional<std::string> {
        // A code works once: it goes whether or not it is still live.
        Result code = db.run("code_use", {tokenHash});
        if (rows(code) == 0 || number(code, 0, 1) <= now) return std::nullopt;
        std::string playerId = *field(code, 0, 0);
        Result address = db.run("password_set", {playerId, passwordHash});
        db.run("sessions_end", {playerId});
        if (rows(address) == 0) return std::nullopt;
        return field(address, 0, 0);
    });
}

} // namespace zv::server
