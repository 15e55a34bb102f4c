#include "server/store/sqlite_store.h"

#include "server/runs/run_rows.h"
#include "server/store/schema.h"
#include "server/accounts/secrets.h"

#include <memory>
#include <stdexcept>

namespace zv::server {
namespace {

/// Every account holds this currency from the start.
constexpr const char* startingCurrency = "GM";

} // namespace

SqliteStore::SqliteStore(const std::string& path, int readers)
    : lock_(path), writer_(path), readers_(readers, [path] {
          auto reader = std::make_unique<SqliteConnection>(path);
          reader->exec("PRAGMA query_only=ON");
          return reader;
      }) {
    writer_.exec("PRAGMA journal_mode=WAL");
    writer_.exec("PRAGMA synchronous=FULL");
    Schema::migrate({Schema::Dialect::sqlite, [this](const std::string& sql) { writer_.exec(sql.c_str()); },
                     [this] {
                         std::vector<int> versions;
                         auto q = writer_.query("SELECT version FROM schema_migrations");
                         while (q.step()) versions.push_back(static_cast<int>(q.integer(0)));
                         return versions;
                     }});
    {
        // Claims and the board share the order reached.
        auto q = writer_.query("SELECT MAX((SELECT COALESCE(MAX(reached), 0) FROM statistics), "
                               "(SELECT COALESCE(MAX(reached), 0) FROM claims))");
        if (q.step()) nextReached_ = q.integer(0);
    }
    // Reader connections are local files and cheap: all of them are opened at start, so that
    // a first burst of reads finds them ready.
    readers_.fill();
    queue_.emplace(WriteQueue::Transactions{
        [this] { writer_.exec("BEGIN IMMEDIATE"); },
        [this] { writer_.exec("COMMIT"); },
        [this] { writer_.exec("ROLLBACK"); },
        [this] { writer_.exec("SAVEPOINT one_write"); },
        [this] { writer_.exec("RELEASE one_write"); },
        [this] { writer_.exec("ROLLBACK TO one_write; RELEASE one_write"); },
    });
}

SqliteStore::~SqliteStore() { queue_.reset(); }

template <class Read> auto SqliteStore::read(Read&& op) {
    auto reader = readers_.lend();
    return op(*reader);
}

template <class Write> auto SqliteStore::write(Write&& op) {
    using Result = decltype(op());
    if constexpr (std::is_void_v<Result>) {
        queue_->run([&] { op(); });
    } else {
        std::optional<Result> result;
        queue_->run([&] { result.emplace(op()); });
        return std::move(*result);
    }
}

std::string SqliteStore::newPlayer(std::int64_t now) {
    std::string id = Secrets::newPlayerId();
    writer_.query("INSERT INTO players (id, display_name, created_at) VALUES (?, NULL, ?)")
        .bind(1, id)
        .bind(2, now)
        .run();
    writer_.query("INSERT INTO currencies (player_id, code, balance) VALUES (?, ?, 0)")
        .bind(1, id)
        .bind(2, startingCurrency)
        .run();
    return id;
}

std::optional<SessionRow> SqliteStore::session(const std::string& ticketHash, std::int64_t now) {
    return read([&](SqliteConnection& db) -> std::optional<SessionRow> {
        auto q = db.query("SELECT player_id, expires_at FROM sessions WHERE ticket_hash = ? AND expires_at > ?");
        q.bind(1, ticketHash).bind(2, now);
        if (!q.step()) return std::nullopt;
        return SessionRow{*q.text(0), q.integer(1)};
    });
}

int SqliteStore::schemaVersion() {
    return read([](SqliteConnection& db) {
        auto q = db.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        return q.step() ? static_cast<int>(q.integer(0)) : 0;
    });
}

RunQueueState SqliteStore::runQueue() {
    return read([](SqliteConnection& db) {
        RunQueueState state;
        auto q = db.query("SELECT COUNT(*), MIN(submitted_at) FROM runs WHERE state = 'queued'");
        if (q.step()) {
            state.depth = q.integer(0);
            if (state.depth > 0) state.oldestSubmittedAt = q.integer(1);
        }
        return state;
    });
}

void SqliteStore::addSession(const std::string& ticketHash, const std::string& playerId,
                             std::int64_t expiresAt, std::int64_t now) {
    write([&] {
        writer_.query("DELETE FROM sessions WHERE player_id = ? AND expires_at <= ?")
            .bind(1, playerId)
            .bind(2, now)
            .run();
        writer_.query("INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES (?, ?, ?)")
            .bind(1, ticketHash)
            .bind(2, playerId)
            .bind(3, expiresAt)
            .run();
    });
}

std::optional<DeviceAccount> SqliteStore::deviceLogin(const std::string& deviceHash, bool create,
                                                      std::int64_t now) {
    auto find = [&](SqliteConnection& db) -> std::optional<std::string> {
        auto q = db.query("SELECT player_id FROM device_logins WHERE device_hash = ?");
        q.bind(1, deviceHash);
        if (!q.step()) return std::nullopt;
        return q.text(0);
    };
    if (auto known = read(find)) return DeviceAccount{*known, false};
    if (!create) return std::nullopt;
    return write([&] {
        if (auto known = find(writer_)) return DeviceAccount{*known, false}; // made meanwhile
        std::string id = newPlayer(now);
        writer_.query("INSERT INTO device_logins (device_hash, player_id) VALUES (?, ?)")
            .bind(1, deviceHash)
            .bind(2, id)
            .run();
        return DeviceAccount{id, true};
    });
}

std::optional<std::string> SqliteStore::createEmailAccount(const std::string& address,
                                                           const std::string& passwordHash,
                                                           std::int64_t now) {
    return write([&]() -> std::optional<std::string> {
        auto taken = writer_.query("SELECT 1 FROM email_logins WHERE address = ?");
        if (taken.bind(1, address).step()) return std::nullopt;
        std::string id = newPlayer(now);
        writer_.query("INSERT INTO email_logins (address, player_id, password_hash) VALUES (?, ?, ?)")
            .bind(1, address)
            .bind(2, id)
            .bind(3, passwordHash)
            .run();
        return id;
    });
}

std::optional<EmailAccount> SqliteStore::emailAccount(const std::string& address) {
    return read([&](SqliteConnection& db) -> std::optional<EmailAccount> {
        auto q = db.query("SELECT player_id, password_hash FROM email_logins WHERE address = ?");
        if (!q.bind(1, address).step()) return std::nullopt;
        return EmailAccount{*q.text(0), *q.text(1)};
    });
}

bool SqliteStore::linkDevice(const std::string& deviceHash, const std::string& fromPlayer,
                             const std::string& toPlayer) {
    return write([&] {
        writer_.query("UPDATE device_logins SET player_id = ? WHERE device_hash = ? AND player_id = ?")
            .bind(1, toPlayer)
            .bind(2, deviceHash)
            .bind(3, fromPlayer)
            .run();
        if (writer_.changes() == 0) return false;
        if (fromPlayer == toPlayer) return true;
        auto logins = writer_.query("SELECT 1 FROM device_logins WHERE player_id = ?1 "
                                    "UNION ALL SELECT 1 FROM email_logins WHERE player_id = ?1");
        if (logins.bind(1, fromPlayer).step()) return true; // still played from elsewhere: kept apart
        // Nothing logs in as the old player any more: what it reached goes with the device.
        writer_
            .query("INSERT INTO statistics (player_id, name, value, reached) "
                   "SELECT ?, name, value, reached FROM statistics WHERE player_id = ? "
                   "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, "
                   "reached = excluded.reached WHERE excluded.value > statistics.value")
            .bind(1, toPlayer)
            .bind(2, fromPlayer)
            .run();
        writer_.query("DELETE FROM statistics WHERE player_id = ?").bind(1, fromPlayer).run();
        writer_
            .query("UPDATE players SET display_name = (SELECT display_name FROM players WHERE id = ?) "
                   "WHERE id = ? AND display_name IS NULL")
            .bind(1, fromPlayer)
            .bind(2, toPlayer)
            .run();
        return true;
    });
}

PlayerProfile SqliteStore::profile(const std::string& playerId) {
    return read([&](SqliteConnection& db) {
        auto q = db.query("SELECT display_name FROM players WHERE id = ?");
        if (!q.bind(1, playerId).step()) throw std::runtime_error("profile of a player that does not exist");
        return PlayerProfile{playerId, q.text(0)};
    });
}

void SqliteStore::setDisplayName(const std::string& playerId, const std::string& name) {
    write([&] {
        writer_.query("UPDATE players SET display_name = ? WHERE id = ?")
            .bind(1, name)
            .bind(2, playerId)
            .run();
    });
}

std::map<std::string, std::int64_t> SqliteStore::currencies(const std::string& playerId) {
    return read([&](SqliteConnection& db) {
        std::map<std::string, std::int64_t> balances;
        auto q = db.query("SELECT code, balance FROM currencies WHERE player_id = ?");
        q.bind(1, playerId);
        while (q.step()) balances[*q.text(0)] = q.integer(1);
        return balances;
    });
}

void SqliteStore::keepBest(const char* table, const std::string& playerId,
                           const std::vector<StatisticUpdate>& updates) {
    // Only a better value replaces the stored one, and only then is it stamped as reached. The
    // statements are cached by their text's address: one literal for each table.
    const char* sql = std::string_view(table) == "statistics"
                          ? "INSERT INTO statistics (player_id, name, value, reached) VALUES (?, ?, ?, ?) "
                            "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, "
                            "reached = excluded.reached WHERE excluded.value > statistics.value"
                          : "INSERT INTO claims (player_id, name, value, reached) VALUES (?, ?, ?, ?) "
                            "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, "
                            "reached = excluded.reached WHERE excluded.value > claims.value";
    for (const StatisticUpdate& update : updates) {
        writer_.query(sql)
            .bind(1, playerId)
            .bind(2, update.name)
            .bind(3, std::int64_t{update.value})
            .bind(4, nextReached_ + 1)
            .run();
        if (writer_.changes() > 0) ++nextReached_;
    }
}

void SqliteStore::updateStatistics(const std::string& playerId, const std::vector<StatisticUpdate>& updates) {
    write([&] { keepBest("claims", playerId, updates); });
}

void SqliteStore::placeOnBoard(const std::string& playerId, const std::vector<StatisticUpdate>& updates) {
    write([&] { keepBest("statistics", playerId, updates); });
}

QueueOutcome SqliteStore::queueRun(const NewRun& run, int maxQueued, std::int64_t now) {
    return write([&]() -> QueueOutcome {
        {
            auto waiting = writer_.query("SELECT COUNT(*) FROM runs WHERE player_id = ? AND state = 'queued'");
            waiting.bind(1, run.playerId).step();
            if (waiting.integer(0) >= maxQueued) return {QueueOutcome::Kind::full, 0};
        }
        // Behind the player's own waiting runs, and no earlier than the head of the queue (or,
        // with none waiting, the last turn served): a player's burst waits behind itself.
        writer_
            .query("INSERT INTO runs (player_id, recording_hash, recording, claimed, state, submitted_at, turn, "
                   "cpu_seconds) VALUES (?1, ?2, ?3, ?4, 'queued', ?5, MAX("
                   "COALESCE((SELECT MAX(turn) + 1 FROM runs WHERE player_id = ?1 AND state = 'queued'), 0), "
                   "COALESCE((SELECT MIN(turn) FROM runs WHERE state = 'queued'), "
                   "(SELECT COALESCE(MAX(turn), 0) FROM runs))), ?6) ON CONFLICT (recording_hash) DO NOTHING")
            .bind(1, run.playerId)
            .bind(2, run.recordingHash)
            .bind(3, run.recording)
            .bind(4, std::int64_t{run.claimed})
            .bind(5, now)
            .bind(6, std::int64_t{run.cpuSeconds})
            .run();
        if (writer_.changes() == 0) return {QueueOutcome::Kind::duplicate, 0};
        auto id = writer_.query("SELECT last_insert_rowid()");
        id.step();
        return {QueueOutcome::Kind::queued, id.integer(0)};
    });
}

std::optional<RunStatus> SqliteStore::runStatus(std::int64_t id, const std::string& playerId) {
    return read([&](SqliteConnection& db) -> std::optional<RunStatus> {
        auto q = db.query("SELECT state, claimed, score, code, message FROM runs WHERE id = ? AND player_id = ?");
        if (!q.bind(1, id).bind(2, playerId).step()) return std::nullopt;
        RunStatus status =
            RunRows::status(*q.text(0), static_cast<std::int32_t>(q.integer(1)), q.text(2), q.text(3), q.text(4));
        if (status.state == RunStatus::State::verified) {
            auto place = db.query("SELECT (SELECT COUNT(*) FROM statistics AS o WHERE o.name = s.name AND "
                                  "(o.value > s.value OR (o.value = s.value AND o.reached < s.reached))) "
                                  "FROM statistics AS s WHERE s.player_id = ? AND s.name = ?");
            if (place.bind(1, playerId).bind(2, RunRows::boardName).step())
                status.position = static_cast<int>(place.integer(0));
        }
        return status;
    });
}

bool SqliteStore::verifyNext(const std::string& verifier, const std::function<RunVerdict(const QueuedRun&)>& judge,
                             std::int64_t now) {
    // This process is the file's only one: its verifiers share the queue through `taken_`, and a
    // run taken when the process stopped is still queued when it starts again.
    std::optional<QueuedRun> run;
    {
        std::lock_guard lock(taking_);
        read([&](SqliteConnection& db) {
            auto q = db.query("SELECT id, player_id, recording, claimed, cpu_seconds FROM runs "
                              "WHERE state = 'queued' ORDER BY turn, id LIMIT ?");
            q.bind(1, static_cast<std::int64_t>(taken_.size() + 1));
            while (!run && q.step())
                if (!taken_.contains(q.integer(0)))
                    run = QueuedRun{q.integer(0), *q.text(1), *q.text(2), static_cast<std::int32_t>(q.integer(3)),
                                    static_cast<int>(q.integer(4))};
        });
        if (!run) return false;
        taken_.insert(run->id);
    }
    struct Release {
        SqliteStore& store;
        std::int64_t id;
        ~Release() {
            std::lock_guard lock(store.taking_);
            store.taken_.erase(id);
        }
    } release{*this, run->id};
    RunVerdict verdict = judge(*run);
    write([&] {
        writer_
            .query("UPDATE runs SET state = ?1, score = ?2, code = ?3, message = ?4, settled_at = ?5, verifier = ?6, "
                   "recording = CASE WHEN ?1 = 'verified' THEN recording ELSE '' END WHERE id = ?7")
            .bind(1, verdict.verified ? "verified" : "refused")
            .bind(2, std::int64_t{verdict.score})
            .bind(3, verdict.code)
            .bind(4, verdict.message)
            .bind(5, now)
            .bind(6, verifier)
            .bind(7, run->id)
            .run();
        if (verdict.verified) keepBest("statistics", run->playerId, {{RunRows::boardName, verdict.score}});
    });
    return true;
}

std::vector<LeaderboardEntry> SqliteStore::leaderboard(const std::string& name, int start, int count) {
    return read([&](SqliteConnection& db) {
        std::vector<LeaderboardEntry> entries;
        auto q = db.query("SELECT s.player_id, p.display_name, s.value FROM statistics AS s "
                          "JOIN players AS p ON p.id = s.player_id WHERE s.name = ? "
                          "ORDER BY s.value DESC, s.reached LIMIT ? OFFSET ?");
        q.bind(1, name).bind(2, std::int64_t{count}).bind(3, std::int64_t{start});
        for (int position = start; q.step(); ++position)
            entries.push_back({position, *q.text(0), q.text(1), static_cast<std::int32_t>(q.integer(2))});
        return entries;
    });
}

bool SqliteStore::holdBrakes(const BrakeUpdate& update, std::int64_t now) {
    // The one writer connection: no other request reads or writes the counters meanwhile.
    writer_.query("DELETE FROM brake_counts WHERE last_at <= ?").bind(1, now - update.forgetAfter).run();
    std::vector<BrakeCount> counts;
    for (const std::string& name : update.names) {
        auto q = writer_.query("SELECT attempts, first_at, last_at FROM brake_counts WHERE name = ?");
        counts.push_back(q.bind(1, name).step()
                             ? BrakeCount{static_cast<int>(q.integer(0)), q.integer(1), q.integer(2)}
                             : BrakeCount{});
    }
    if (!update.decide(counts)) return false;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i].attempts == 0) {
            writer_.query("DELETE FROM brake_counts WHERE name = ?").bind(1, update.names[i]).run();
            continue;
        }
        writer_
            .query("INSERT INTO brake_counts (name, attempts, first_at, last_at) VALUES (?, ?, ?, ?) "
                   "ON CONFLICT (name) DO UPDATE SET attempts = excluded.attempts, "
                   "first_at = excluded.first_at, last_at = excluded.last_at")
            .bind(1, update.names[i])
            .bind(2, std::int64_t{counts[i].attempts})
            .bind(3, counts[i].firstAt)
            .bind(4, counts[i].lastAt)
            .run();
    }
    return true;
}

bool SqliteStore::updateBrakes(const BrakeUpdate& update, std::int64_t now) {
    return write([&] { return holdBrakes(update, now); });
}

std::optional<std::int64_t> SqliteStore::queueRecovery(const RecoveryMail& mail, const BrakeUpdate& limits,
                                                       std::int64_t now) {
    return write([&]() -> std::optional<std::int64_t> {
        if (!holdBrakes(limits, now)) return std::nullopt;
        // Both statements run for an unknown address too, and then change nothing.
        writer_
            .query("INSERT INTO reset_codes (player_id, code_hash, expires_at) "
                   "SELECT player_id, ?, ? FROM email_logins WHERE address = ? "
                   "ON CONFLICT (player_id) DO UPDATE SET code_hash = excluded.code_hash, "
                   "expires_at = excluded.expires_at")
            .bind(1, mail.tokenHash)
            .bind(2, mail.expiresAt)
            .bind(3, mail.address)
            .run();
        writer_
            .query("INSERT INTO outbox (address, title_id, subject, body, created_at) "
                   "SELECT address, ?, ?, ?, ? FROM email_logins WHERE address = ?")
            .bind(1, mail.titleId)
            .bind(2, mail.subject)
            .bind(3, mail.body)
            .bind(4, now)
            .bind(5, mail.address)
            .run();
        if (writer_.changes() == 0) return std::nullopt;
        auto id = writer_.query("SELECT last_insert_rowid()");
        id.step();
        return id.integer(0);
    });
}

std::optional<std::string> SqliteStore::resetPassword(const std::string& tokenHash,
                                                      const std::string& passwordHash, std::int64_t now) {
    return write([&]() -> std::optional<std::string> {
        std::string playerId;
        {
            // A code works once: it goes whether or not it is still live.
            auto code =
                writer_.query("DELETE FROM reset_codes WHERE code_hash = ? RETURNING player_id, expires_at");
            if (!code.bind(1, tokenHash).step() || code.integer(1) <= now) return std::nullopt;
            playerId = *code.text(0);
        }
        writer_.query("UPDATE email_logins SET password_hash = ? WHERE player_id = ?")
            .bind(1, passwordHash)
            .bind(2, playerId)
            .run();
        writer_.query("DELETE FROM sessions WHERE player_id = ?").bind(1, playerId).run();
        auto address = writer_.query("SELECT address FROM email_logins WHERE player_id = ?");
        if (!address.bind(1, playerId).step()) return std::nullopt;
        return address.text(0);
    });
}

} // namespace zv::server
