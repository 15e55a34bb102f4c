#include "server/store/schema.h"

#include <algorithm>
#include <stdexcept>

namespace zv::server {
namespace {

/// One change of the schema. The SQL is the same on both stores but for the words in braces,
/// which each store spells its own way (`dialects` below).
struct Migration {
    const char* change; ///< what it does, for the error when it fails
    const char* sql;
};

// Versions 1 and 2 are the tables as both stores made them before the schema had numbers: a
// SQLite file of that time has the tables and no schema_migrations, so these two create only
// what is missing and are then recorded as applied.
constexpr Migration migrations[] = {
    {"the accounts, sessions, currencies, statistics, reset tokens and outbox", R"sql(
CREATE TABLE IF NOT EXISTS players (
    id TEXT PRIMARY KEY,
    display_name TEXT,
    created_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS device_logins (
    device_hash TEXT PRIMARY KEY,
    player_id TEXT NOT NULL REFERENCES players (id));
CREATE TABLE IF NOT EXISTS email_logins (
    address TEXT PRIMARY KEY,
    player_id TEXT NOT NULL UNIQUE REFERENCES players (id),
    password_hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
    ticket_hash TEXT PRIMARY KEY,
    player_id TEXT NOT NULL,
    expires_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_by_player ON sessions (player_id);
CREATE TABLE IF NOT EXISTS currencies (
    player_id TEXT NOT NULL,
    code TEXT NOT NULL,
    balance BIGINT NOT NULL,
    PRIMARY KEY (player_id, code));
{reached sequence}
CREATE TABLE IF NOT EXISTS statistics (
    player_id TEXT NOT NULL,
    name TEXT NOT NULL,
    value INTEGER NOT NULL,
    reached BIGINT NOT NULL,
    PRIMARY KEY (player_id, name));
CREATE INDEX IF NOT EXISTS statistics_by_rank ON statistics (name, value DESC, reached);
CREATE TABLE IF NOT EXISTS reset_tokens (
    token_hash TEXT PRIMARY KEY,
    player_id TEXT NOT NULL,
    expires_at BIGINT NOT NULL,
    used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS outbox (
    id {numbered key},
    address TEXT NOT NULL,
    title_id TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at BIGINT NOT NULL);
)sql"},
    {"the failed-login counts", R"sql(
CREATE TABLE IF NOT EXISTS login_failures (
    address TEXT PRIMARY KEY,
    failures INTEGER NOT NULL,
    last_failed BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS login_failures_by_age ON login_failures (last_failed);
)sql"},
    // The failed-login counts were per address alone; the brakes count per address and source
    // too, so the old counts have no place to go and start afresh.
    {"the brake counters", R"sql(
CREATE TABLE brake_counts (
    name TEXT PRIMARY KEY,
    attempts INTEGER NOT NULL,
    first_at BIGINT NOT NULL,
    last_at BIGINT NOT NULL);
CREATE INDEX brake_counts_by_age ON brake_counts (last_at);
DROP TABLE login_failures;
)sql"},
    // One live reset code per account: the newest unused token of each account stays valid.
    {"one reset code per account", R"sql(
CREATE TABLE reset_codes (
    player_id TEXT PRIMARY KEY,
    code_hash TEXT NOT NULL UNIQUE,
    expires_at BIGINT NOT NULL);
INSERT INTO reset_codes (player_id, code_hash, expires_at)
    SELECT player_id, token_hash, expires_at FROM reset_tokens AS token
    WHERE used = 0 AND NOT EXISTS (
        SELECT 1 FROM reset_tokens AS newer
        WHERE newer.player_id = token.player_id AND newer.used = 0
          AND (newer.expires_at > token.expires_at
               OR (newer.expires_at = token.expires_at AND newer.token_hash > token.token_hash)));
DROP TABLE reset_tokens;
)sql"},
    // The board keeps only scores that a re-play of their run reproduced. Every value sent so far
    // came without its run: each stays the player's claim and leaves the board.
    {"verified scores: claims, the queue of runs", R"sql(
CREATE TABLE claims (
    player_id TEXT NOT NULL,
    name TEXT NOT NULL,
    value INTEGER NOT NULL,
    reached BIGINT NOT NULL,
    PRIMARY KEY (player_id, name));
INSERT INTO claims (player_id, name, value, reached) SELECT player_id, name, value, reached FROM statistics;
DELETE FROM statistics;
CREATE TABLE runs (
    id {numbered key},
    player_id TEXT NOT NULL,
    recording_hash TEXT NOT NULL UNIQUE,
    recording TEXT NOT NULL,
    claimed INTEGER NOT NULL,
    state TEXT NOT NULL,
    score INTEGER,
    code TEXT,
    message TEXT,
    submitted_at BIGINT NOT NULL,
    settled_at BIGINT,
    verifier TEXT);
CREATE INDEX runs_waiting ON runs (state, id);
CREATE INDEX runs_by_player ON runs (player_id);
)sql"},
    // A refused run keeps its verdict and digest (a copy is still refused as already submitted),
    // not its recording: what anyone may send does not pile up on the disk. A verified run keeps
    // its recording, the evidence behind its score.
    {"refused runs without their recordings", R"sql(
UPDATE runs SET recording = '' WHERE state = 'refused';
)sql"},
    // Players are served in turn (a run's turn comes after its player's waiting runs), and each
    // re-play's CPU time follows the game time its run claims; runs queued before keep the old
    // absolute limit.
    {"runs served in turn, with a CPU time of their own", R"sql(
ALTER TABLE runs ADD COLUMN turn BIGINT NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN cpu_seconds INTEGER NOT NULL DEFAULT 0;
CREATE INDEX runs_in_turn ON runs (state, turn, id);
CREATE INDEX runs_waiting_by_player ON runs (player_id, state, turn);
DROP INDEX runs_waiting;
)sql"},
    // Runs are sealed by keys the service issues: a run is verified once, under its key, and its
    // bytes need no digest. The day's runs have boards of their own ("Daily YYYY-MM-DD"), and a
    // board's row names the verified run behind it. A run queued before keys has none: it is
    // refused.
    {"run keys, the day's runs, the run behind each board row", R"sql(
CREATE TABLE run_keys (
    run_key TEXT PRIMARY KEY,
    player_id TEXT NOT NULL,
    seed TEXT NOT NULL,
    issued_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    day TEXT,
    ranked INTEGER NOT NULL,
    used_at BIGINT);
CREATE INDEX run_keys_of_player ON run_keys (player_id, used_at, issued_at);
CREATE INDEX run_keys_of_day ON run_keys (player_id, day);
CREATE TABLE service_secrets (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL);
CREATE TABLE runs_keyed (
    id {numbered key},
    player_id TEXT NOT NULL,
    run_key TEXT UNIQUE,
    seed TEXT,
    day TEXT,
    recording TEXT NOT NULL,
    claimed INTEGER NOT NULL,
    state TEXT NOT NULL,
    score INTEGER,
    code TEXT,
    message TEXT,
    submitted_at BIGINT NOT NULL,
    settled_at BIGINT,
    verifier TEXT,
    turn BIGINT NOT NULL DEFAULT 0,
    cpu_seconds INTEGER NOT NULL DEFAULT 0);
INSERT INTO runs_keyed (id, player_id, recording, claimed, state, score, code, message, submitted_at,
                        settled_at, verifier, turn, cpu_seconds)
    SELECT id, player_id, recording, claimed, state, score, code, message, submitted_at, settled_at, verifier,
           turn, cpu_seconds FROM runs;
DROP TABLE runs;
ALTER TABLE runs_keyed RENAME TO runs;
{runs numbered on}
UPDATE runs SET state = 'refused', code = 'UnsupportedVersion', message = 'queued before runs had keys',
    recording = '' WHERE state = 'queued';
CREATE INDEX runs_in_turn ON runs (state, turn, id);
CREATE INDEX runs_waiting_by_player ON runs (player_id, state, turn);
CREATE INDEX runs_by_player ON runs (player_id);
ALTER TABLE statistics ADD COLUMN run_id BIGINT;
)sql"},
    {"the verified runs by their seed and score", R"sql(
CREATE INDEX runs_verified_by_seed ON runs (seed, score) WHERE state = 'verified';
)sql"},
    {"the states the verified runs passed through (run_states)", R"sql(
CREATE TABLE run_states (
    seed TEXT NOT NULL,
    frame BIGINT NOT NULL,
    state TEXT NOT NULL,
    run_id BIGINT NOT NULL);
CREATE INDEX run_states_passed ON run_states (seed, frame, state);
DROP INDEX runs_verified_by_seed;
)sql"},
};

/// The words the stores spell their own way.
struct Word {
    const char* word;
    const char* sqlite;
    const char* postgres;
};
constexpr Word dialects[] = {
    {"{numbered key}", "INTEGER PRIMARY KEY AUTOINCREMENT", "BIGSERIAL PRIMARY KEY"},
    // SQLite numbers the order scores were reached in the writing process itself.
    {"{reached sequence}", "", "CREATE SEQUENCE IF NOT EXISTS statistics_reached;"},
    // A table made afresh from another numbers on after the ids it took (SQLite's AUTOINCREMENT
    // follows the ids inserted by itself).
    {"{runs numbered on}", "",
     "SELECT setval(pg_get_serial_sequence('runs', 'id'), COALESCE((SELECT MAX(id) FROM runs), 0) + 1, false);"},
};

std::string spelled(std::string sql, Schema::Dialect dialect) {
    for (const Word& word : dialects) {
        const std::string key = word.word;
        const char* spelling = dialect == Schema::Dialect::sqlite ? word.sqlite : word.postgres;
        for (size_t at = sql.find(key); at != std::string::npos; at = sql.find(key, at))
            sql.replace(at, key.size(), spelling);
    }
    return sql;
}

} // namespace

int Schema::latest() { return static_cast<int>(std::size(migrations)); }

void Schema::migrate(const Database& db) {
    // SQLite takes the write lock at once, so that two processes opening one new file do not
    // both migrate it; on PostgreSQL the store holds an advisory lock around this.
    db.exec(db.dialect == Dialect::sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
        db.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)");
        std::vector<int> applied = db.versions();
        int newest = applied.empty() ? 0 : *std::max_element(applied.begin(), applied.end());
        if (newest > latest())
            throw SchemaTooNew("database: its schema version " + std::to_string(newest) +
                                     " is newer than this build knows (" + std::to_string(latest()) +
                                     "); run a newer zelvora-server");
        for (int version = 1; version <= latest(); ++version) {
            if (std::find(applied.begin(), applied.end(), version) != applied.end()) continue;
            const Migration& migration = migrations[version - 1];
            try {
                db.exec(spelled(migration.sql, db.dialect));
                db.exec("INSERT INTO schema_migrations (version) VALUES (" + std::to_string(version) + ")");
            } catch (const std::exception& failure) {
                throw std::runtime_error("database: migration " + std::to_string(version) + " (" +
                                         migration.change + ") failed: " + failure.what());
            }
        }
        db.exec("COMMIT");
    } catch (...) {
        try {
            db.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

} // namespace zv::server
