#include "server/store/sqlite_store.h"

#include "server/runs/run_rows.h"
#include "server/store/schema.h"
#include "server/accounts/secrets.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace zv::server {
namespace {

/// Every account holds this currency from the start.
constexpr const char* startingCurrency = "GM";

RunKeyRow keyRow(SqliteConnection::Query& q) {
    // run_key, player_id, seed, issued_at, expires_at, day, ranked, used_at
    RunKeyRow key;
    key.runKey = *q.text(0);
    key.playerId = *q.text(1);
    key.seed = RunRows::seed(*q.text(2));
    key.issuedAt = q.integer(3);
    key.expiresAt = q.integer(4);
    key.day = q.text(5).value_or("");
    key.ranked = q.integer(6) != 0;
    if (q.text(7)) key.usedAt = q.integer(7);
    return key;
}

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

std::vector<std::string> SqliteStore::addSession(const std::string& ticketHash, const std::string& playerId,
                                                 std::int64_t expiresAt, std::int64_t now) {
    std::vector<std::string> ended;
    write([&] {
        ended.clear(); // a retried transaction starts afresh
        writer_.query("DELETE FROM sessions WHERE player_id = ? AND expires_at <= ?")
            .bind(1, playerId)
            .bind(2, now)
            .run();
        writer_.query("INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES (?, ?, ?)")
            .bind(1, ticketHash)
            .bind(2, playerId)
            .bind(3, expiresAt)
            .run();
        auto older = writer_.query(
            "DELETE FROM sessions WHERE player_id = ?1 AND ticket_hash <> ?2 AND ticket_hash NOT IN ("
            "SELECT ticket_hash FROM sessions WHERE player_id = ?1 AND ticket_hash <> ?2 "
            "ORDER BY expires_at DESC, ticket_hash LIMIT ?3) RETURNING ticket_hash");
        older.bind(1, playerId).bind(2, ticketHash).bind(3, std::int64_t{sessionsKept - 1});
        while (older.step()) ended.push_back(*older.text(0));
    });
    return ended;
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
        // Nothing logs in as the old player any more: what it reached goes with the device, and
        // so do the run keys it was issued, which the device holds in its stock, and the runs it
        // sent (a verdict still to come lands with the account).
        writer_.query("UPDATE run_keys SET player_id = ? WHERE player_id = ?").bind(1, toPlayer).bind(2, fromPlayer).run();
        writer_.query("UPDATE runs SET player_id = ? WHERE player_id = ?").bind(1, toPlayer).bind(2, fromPlayer).run();
        writer_
            .query("INSERT INTO statistics (player_id, name, value, reached, run_id) "
                   "SELECT ?, name, value, reached, run_id FROM statistics WHERE player_id = ? "
                   "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, "
                   "reached = excluded.reached, run_id = excluded.run_id WHERE excluded.value > statistics.value")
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
                           const std::vector<StatisticUpdate>& updates, std::optional<std::int64_t> runId) {
    // Only a better value replaces the stored one, and only then is it stamped as reached (with
    // the run behind it). The statements are cached by their text's address: one literal for each
    // table.
    const bool board = std::string_view(table) == "statistics";
    const char* sql = board ? "INSERT INTO statistics (player_id, name, value, reached, run_id) VALUES (?, ?, ?, ?, ?) "
                              "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, "
                              "reached = excluded.reached, run_id = excluded.run_id "
                              "WHERE excluded.value > statistics.value"
                            : "INSERT INTO claims (player_id, name, value, reached) VALUES (?, ?, ?, ?) "
                              "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value, "
                              "reached = excluded.reached WHERE excluded.value > claims.value";
    for (const StatisticUpdate& update : updates) {
        auto q = writer_.query(sql);
        q.bind(1, playerId).bind(2, update.name).bind(3, std::int64_t{update.value}).bind(4, nextReached_ + 1);
        if (board) {
            if (runId)
                q.bind(5, *runId);
            else
                q.bindNull(5);
        }
        q.run();
        if (writer_.changes() > 0) ++nextReached_;
    }
}

void SqliteStore::updateStatistics(const std::string& playerId, const std::vector<StatisticUpdate>& updates) {
    write([&] { keepBest("claims", playerId, updates); });
}

void SqliteStore::placeOnBoard(const std::string& playerId, const std::vector<StatisticUpdate>& updates) {
    write([&] { keepBest("statistics", playerId, updates); });
}

void SqliteStore::addRunKeys(const std::vector<RunKeyRow>& keys, int keepUnused, std::int64_t now) {
    if (keys.empty()) return;
    write([&] {
        // Room first: of the player's unused keys, the oldest go so that the new ones fit.
        const std::string& player = keys.front().playerId;
        writer_.query("DELETE FROM run_keys WHERE player_id = ? AND used_at IS NULL AND expires_at <= ?")
            .bind(1, player)
            .bind(2, now)
            .run();
        writer_
            .query("DELETE FROM run_keys WHERE player_id = ?1 AND used_at IS NULL AND day IS NULL AND run_key NOT IN "
                   "(SELECT run_key FROM run_keys WHERE player_id = ?1 AND used_at IS NULL AND day IS NULL "
                   "ORDER BY issued_at DESC, run_key LIMIT ?2)")
            .bind(1, player)
            .bind(2, std::int64_t{std::max(0, keepUnused - static_cast<int>(keys.size()))})
            .run();
        for (const RunKeyRow& key : keys)
            writer_
                .query("INSERT INTO run_keys (run_key, player_id, seed, issued_at, expires_at, day, ranked, used_at) "
                       "VALUES (?, ?, ?, ?, ?, NULL, 1, NULL)")
                .bind(1, key.runKey)
                .bind(2, key.playerId)
                .bind(3, RunRows::seedText(key.seed))
                .bind(4, key.issuedAt)
                .bind(5, key.expiresAt)
                .run();
    });
}

RunKeyRow SqliteStore::addDayKey(RunKeyRow key) {
    return write([&] {
        auto first = writer_.query("SELECT 1 FROM run_keys WHERE player_id = ? AND day = ?");
        key.ranked = !first.bind(1, key.playerId).bind(2, key.day).step();
        writer_
            .query("INSERT INTO run_keys (run_key, player_id, seed, issued_at, expires_at, day, ranked, used_at) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, NULL)")
            .bind(1, key.runKey)
            .bind(2, key.playerId)
            .bind(3, RunRows::seedText(key.seed))
            .bind(4, key.issuedAt)
            .bind(5, key.expiresAt)
            .bind(6, key.day)
            .bind(7, std::int64_t{key.ranked ? 1 : 0})
            .run();
        return key;
    });
}

std::optional<RunKeyRow> SqliteStore::runKey(const std::string& runKey) {
    return read([&](SqliteConnection& db) -> std::optional<RunKeyRow> {
        auto q = db.query("SELECT run_key, player_id, seed, issued_at, expires_at, day, ranked, used_at "
                          "FROM run_keys WHERE run_key = ?");
        if (!q.bind(1, runKey).step()) return std::nullopt;
        return keyRow(q);
    });
}

void SqliteStore::useRunKey(const std::string& runKey, std::int64_t now) {
    write([&] {
        writer_.query("UPDATE run_keys SET used_at = ? WHERE run_key = ? AND used_at IS NULL")
            .bind(1, now)
            .bind(2, runKey)
            .run();
    });
}

int SqliteStore::waitingRuns(const std::string& playerId) {
    return read([&](SqliteConnection& db) {
        auto q = db.query("SELECT COUNT(*) FROM runs WHERE player_id = ? AND state = 'queued'");
        q.bind(1, playerId).step();
        return static_cast<int>(q.integer(0));
    });
}

std::string SqliteStore::secret(const std::string& name, const std::string& candidate) {
    return write([&] {
        writer_.query("INSERT INTO service_secrets (name, value) VALUES (?, ?) ON CONFLICT (name) DO NOTHING")
            .bind(1, name)
            .bind(2, candidate)
            .run();
        auto q = writer_.query("SELECT value FROM service_secrets WHERE name = ?");
        q.bind(1, name).step();
        return *q.text(0);
    });
}

QueueOutcome SqliteStore::queueRun(const NewRun& run, int maxQueued, std::int64_t now) {
    return write([&]() -> QueueOutcome {
        {
            auto waiting = writer_.query("SELECT COUNT(*) FROM runs WHERE player_id = ? AND state = 'queued'");
            waiting.bind(1, run.playerId).step();
            if (waiting.integer(0) >= maxQueued) return {QueueOutcome::Kind::full, 0};
        }
        writer_.query("UPDATE run_keys SET used_at = ? WHERE run_key = ? AND player_id = ? AND used_at IS NULL")
            .bind(1, now)
            .bind(2, run.runKey)
            .bind(3, run.playerId)
            .run();
        if (writer_.changes() == 0) return {QueueOutcome::Kind::keyUsed, 0};
        // Behind the player's own waiting runs, and no earlier than the head of the queue (or,
        // with none waiting, the last turn served): a player's burst waits behind itself.
        auto add = writer_.query(
            "INSERT INTO runs (player_id, run_key, seed, day, recording, claimed, state, submitted_at, turn, "
            "cpu_seconds) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'queued', ?7, MAX("
            "COALESCE((SELECT MAX(turn) + 1 FROM runs WHERE player_id = ?1 AND state = 'queued'), 0), "
            "COALESCE((SELECT MIN(turn) FROM runs WHERE state = 'queued'), "
            "(SELECT COALESCE(MAX(turn), 0) FROM runs))), ?8)");
        add.bind(1, run.playerId).bind(2, run.runKey).bind(3, RunRows::seedText(run.seed));
        if (run.day.empty())
            add.bindNull(4);
        else
            add.bind(4, run.day);
        add.bind(5, run.recording).bind(6, std::int64_t{run.claimed}).bind(7, now).bind(8, std::int64_t{run.cpuSeconds});
        add.run();
        auto id = writer_.query("SELECT last_insert_rowid()");
        id.step();
        return {QueueOutcome::Kind::queued, id.integer(0)};
    });
}

std::optional<BoardRun> SqliteStore::boardRun(const std::string& name, int position) {
    return read([&](SqliteConnection& db) -> std::optional<BoardRun> {
        auto q = db.query("SELECT s.player_id, p.display_name, s.value, r.recording FROM statistics AS s "
                          "JOIN players AS p ON p.id = s.player_id LEFT JOIN runs AS r ON r.id = s.run_id "
                          "WHERE s.name = ? ORDER BY s.value DESC, s.reached LIMIT 1 OFFSET ?");
        if (!q.bind(1, name).bind(2, std::int64_t{position}).step()) return std::nullopt;
        std::optional<std::string> recording = q.text(3);
        if (!recording || recording->empty()) return std::nullopt;
        return BoardRun{{position, *q.text(0), q.text(1), static_cast<std::int32_t>(q.integer(2))}, *recording};
    });
}

std::optional<LeaderboardEntry> SqliteStore::boardPlace(const std::string& name, const std::string& playerId) {
    return read([&](SqliteConnection& db) -> std::optional<LeaderboardEntry> {
        auto q = db.query("SELECT (SELECT COUNT(*) FROM statistics AS o WHERE o.name = s.name AND "
                          "(o.value > s.value OR (o.value = s.value AND o.reached < s.reached))), "
                          "p.display_name, s.value FROM statistics AS s JOIN players AS p ON p.id = s.player_id "
                          "WHERE s.player_id = ? AND s.name = ?");
        if (!q.bind(1, playerId).bind(2, name).step()) return std::nullopt;
        return LeaderboardEntry{static_cast<int>(q.integer(0)), playerId, q.text(1),
                                static_cast<std::int32_t>(q.integer(2))};
    });
}

std::optional<RunStatus> SqliteStore::runStatus(std::int64_t id, const std::string& playerId) {
    return read([&](SqliteConnection& db) -> std::optional<RunStatus> {
        auto q = db.query(
            "SELECT state, claimed, score, code, message, day FROM runs WHERE id = ? AND player_id = ?");
        if (!q.bind(1, id).bind(2, playerId).step()) return std::nullopt;
        RunStatus status =
            RunRows::status(*q.text(0), static_cast<std::int32_t>(q.integer(1)), q.text(2), q.text(3), q.text(4));
        const std::optional<std::string> day = q.text(5);
        if (status.state == RunStatus::State::verified) {
            auto placeOn = [&](const std::string& board) -> std::optional<int> {
                auto place = db.query("SELECT (SELECT COUNT(*) FROM statistics AS o WHERE o.name = s.name AND "
                                      "(o.value > s.value OR (o.value = s.value AND o.reached < s.reached))) "
                                      "FROM statistics AS s WHERE s.player_id = ? AND s.name = ?");
                if (!place.bind(1, playerId).bind(2, board).step()) return std::nullopt;
                return static_cast<int>(place.integer(0));
            };
            status.position = placeOn(RunRows::boardName);
            if (day) status.dayPosition = placeOn(RunRows::dayBoard(*day));
        }
        return status;
    });
}

bool SqliteStore::verifyNext(const std::string& verifier,
                             const std::function<RunVerdict(const QueuedRun&, const EarlierRuns&)>& judge,
                             std::int64_t now) {
    // This process is the file's only one: its verifiers share the queue through `taken_`, and a
    // run taken when the process stopped is still queued when it starts again.
    std::optional<QueuedRun> run;
    {
        std::lock_guard lock(taking_);
        read([&](SqliteConnection& db) {
            auto q = db.query("SELECT id, player_id, recording, claimed, cpu_seconds, seed, day, "
                              "EXISTS (SELECT 1 FROM run_keys AS k WHERE k.run_key = runs.run_key AND k.day <> '') FROM runs "
                              "WHERE state = 'queued' ORDER BY turn, id LIMIT ?");
            q.bind(1, static_cast<std::int64_t>(taken_.size() + 1));
            while (!run && q.step())
                if (!taken_.contains(q.integer(0)))
                    run = QueuedRun{q.integer(0),
                                    *q.text(1),
                                    *q.text(2),
                                    static_cast<std::int32_t>(q.integer(3)),
                                    static_cast<int>(q.integer(4)),
                                    RunRows::seed(q.text(5).value_or("")),
                                    q.text(6).value_or(""),
                                    q.integer(7) != 0};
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
    const EarlierRuns earlier = [&](std::int64_t frame, std::optional<std::uint64_t> state) {
        return read([&](SqliteConnection& db) {
            auto q = db.query("SELECT 1 FROM run_states WHERE seed = ?1 AND frame = ?2 AND (?3 IS NULL OR state = ?3) "
                              "AND run_id <> ?4 LIMIT 1");
            q.bind(1, RunRows::seedText(run->seed)).bind(2, frame).bind(4, run->id);
            if (state)
                q.bind(3, RunRows::seedText(*state));
            else
                q.bindNull(3);
            return q.step();
        });
    };
    RunVerdict verdict = judge(*run, earlier);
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
        if (verdict.verified) {
            // The run's player now: a device brought to an account meanwhile took its runs along.
            auto owner = writer_.query("SELECT player_id FROM runs WHERE id = ?");
            const std::string player = owner.bind(1, run->id).step() ? owner.text(0).value_or(run->playerId) : run->playerId;
            for (const auto& [frame, state] : verdict.states) // a day's run's alone
                writer_.query("INSERT INTO run_states (seed, frame, state, run_id) VALUES (?, ?, ?, ?)")
                    .bind(1, RunRows::seedText(run->seed))
                    .bind(2, frame)
                    .bind(3, RunRows::seedText(state))
                    .bind(4, run->id)
                    .run();
            keepBest("statistics", player, {{RunRows::boardName, verdict.score}}, run->id);
            if (!run->day.empty()) keepBest("statistics", player, {{RunRows::dayBoard(run->day), verdict.score}}, run->id);
        }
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
