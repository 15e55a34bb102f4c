// Opening a database made before the schema had numbered migrations: today's SQLite file (its
// tables made with CREATE TABLE IF NOT EXISTS, no version table) and today's PostgreSQL database
// (versions 1 and 2) are brought up to date and keep every row.
#include "tests/server/service_fixture.h"

#include <regex>

namespace zv::test {
namespace {

using nlohmann::json;

/// The SQLite tables as every SQLite file of that time holds them.
constexpr const char* sqliteTablesOfBefore = R"sql(
CREATE TABLE IF NOT EXISTS players (
    id TEXT PRIMARY KEY,
    display_name TEXT,
    created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS device_logins (
    device_hash TEXT PRIMARY KEY,
    player_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS email_logins (
    address TEXT PRIMARY KEY,
    player_id TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
    ticket_hash TEXT PRIMARY KEY,
    player_id TEXT NOT NULL,
    expires_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_by_player ON sessions (player_id);
CREATE TABLE IF NOT EXISTS currencies (
    player_id TEXT NOT NULL,
    code TEXT NOT NULL,
    balance INTEGER NOT NULL,
    PRIMARY KEY (player_id, code));
CREATE TABLE IF NOT EXISTS statistics (
    player_id TEXT NOT NULL,
    name TEXT NOT NULL,
    value INTEGER NOT NULL,
    reached INTEGER NOT NULL,
    PRIMARY KEY (player_id, name));
CREATE INDEX IF NOT EXISTS statistics_by_rank ON statistics (name, value DESC, reached);
CREATE TABLE IF NOT EXISTS reset_tokens (
    token_hash TEXT PRIMARY KEY,
    player_id TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS outbox (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    address TEXT NOT NULL,
    title_id TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS login_failures (
    address TEXT PRIMARY KEY,
    failures INTEGER NOT NULL,
    last_failed INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS login_failures_by_age ON login_failures (last_failed);
)sql";

/// The PostgreSQL tables as every database of that time holds them: its two migrations.
constexpr const char* postgresTablesOfBefore = R"sql(
CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY);
CREATE TABLE players (
    id TEXT PRIMARY KEY,
    display_name TEXT,
    created_at BIGINT NOT NULL);
CREATE TABLE device_logins (
    device_hash TEXT PRIMARY KEY,
    player_id TEXT NOT NULL REFERENCES players (id));
CREATE TABLE email_logins (
    address TEXT PRIMARY KEY,
    player_id TEXT NOT NULL UNIQUE REFERENCES players (id),
    password_hash TEXT NOT NULL);
CREATE TABLE sessions (
    ticket_hash TEXT PRIMARY KEY,
    player_id TEXT NOT NULL,
    expires_at BIGINT NOT NULL);
CREATE INDEX sessions_by_player ON sessions (player_id);
CREATE TABLE currencies (
    player_id TEXT NOT NULL,
    code TEXT NOT NULL,
    balance BIGINT NOT NULL,
    PRIMARY KEY (player_id, code));
CREATE SEQUENCE statistics_reached;
CREATE TABLE statistics (
    player_id TEXT NOT NULL,
    name TEXT NOT NULL,
    value INTEGER NOT NULL,
    reached BIGINT NOT NULL,
    PRIMARY KEY (player_id, name));
CREATE INDEX statistics_by_rank ON statistics (name, value DESC, reached);
CREATE TABLE reset_tokens (
    token_hash TEXT PRIMARY KEY,
    player_id TEXT NOT NULL,
    expires_at BIGINT NOT NULL,
    used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE outbox (
    id BIGSERIAL PRIMARY KEY,
    address TEXT NOT NULL,
    title_id TEXT NOT NULL,
    subject TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at BIGINT NOT NULL);
CREATE TABLE login_failures (
    address TEXT PRIMARY KEY,
    failures INTEGER NOT NULL,
    last_failed BIGINT NOT NULL);
CREATE INDEX login_failures_by_age ON login_failures (last_failed);
INSERT INTO schema_migrations (version) VALUES (1), (2);
)sql";

// One player of that time with everything an account may hold. The hashes are SHA-256 of the
// device "old-device", of the ticket "0123456789abcdef" four times, and of the reset codes
// "a", "b" and "c" 64 times each: "b" is the newest unused one, "c" was used.
constexpr const char* oldPlayer = R"sql(
INSERT INTO players (id, display_name, created_at) VALUES ('0A1B2C3D4E5F6071', 'Old Ace', 1700000000);
INSERT INTO device_logins (device_hash, player_id)
    VALUES ('7b28c1cbd8d5f074b96052a0b1d08846977cdfac4d55e51854f9c6c7ae852f3e', '0A1B2C3D4E5F6071');
INSERT INTO email_logins (address, player_id, password_hash)
    VALUES ('old@example.com', '0A1B2C3D4E5F6071', 'a hash of the old password');
INSERT INTO sessions (ticket_hash, player_id, expires_at)
    VALUES ('a8ae6e6ee929abea3afcfc5258c8ccd6f85273e0d4626d26c7279f3250f77c8e', '0A1B2C3D4E5F6071', 1800086400);
INSERT INTO currencies (player_id, code, balance) VALUES ('0A1B2C3D4E5F6071', 'GM', 0);
INSERT INTO statistics (player_id, name, value, reached) VALUES ('0A1B2C3D4E5F6071', 'HighScore', 4200, REACHED);
INSERT INTO reset_tokens (token_hash, player_id, expires_at, used) VALUES
    ('ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb', '0A1B2C3D4E5F6071', 1800003600, 0),
    ('a0fab1377f49a759b57f63318262ebe89fabfc990e8e93ceac2984561482b9d4', '0A1B2C3D4E5F6071', 1800003610, 0),
    ('52b6419d27bd7f547cee3b92f8c17a908b8a49601ecbec161e5030de1dfe9e0a', '0A1B2C3D4E5F6071', 1800003700, 1);
INSERT INTO outbox (address, title_id, subject, body, created_at)
    VALUES ('old@example.com', 'ZLVRC', 'Zelvora: reset your password', 'Your reset code: ...', 1700000000);
INSERT INTO login_failures (address, failures, last_failed) VALUES ('old@example.com', 3, 1799999990);
)sql";

// Builds a database with the old tables outside the service and then lets the service open it.
// SetUp() has already started the service on a fresh database of its own, so a test must point
// options.databasePath at the old one and restart.
class StoreUpgrade : public ServiceTest {
protected:
    /// A database of this test's store as the code of that time left it, with the old player.
    std::string databaseOfBefore() {
        // A second database next to the one SetUp() made, and still empty: for PostgreSQL it has
        // just been created, for SQLite it is only a path whose file appears at the first write.
        std::string database = otherDatabase();
        bool sqlite = GetParam() == StoreKind::sqlite;
        // REACHED in the script is a placeholder, because the stores number the order of scores
        // differently. SQLite gets the plain number 1. PostgreSQL draws from its sequence, so that
        // the sequence has moved past the old score, as it would have in real use. The match is
        // case-sensitive and leaves the column called reached alone.
        std::string player = std::regex_replace(oldPlayer, std::regex("REACHED"),
                                                sqlite ? "1" : "nextval('statistics_reached')");
        // Tables first, then the rows, in one script, since the inserts need the tables.
        writeDatabase(database, std::string(sqlite ? sqliteTablesOfBefore : postgresTablesOfBefore) + player);
        return database;
    }
    // Reads whatever options.databasePath names at the moment of the call, so it describes the old
    // database only once that path has been set.
    std::vector<std::vector<std::string>> versions() {
        return readTable("SELECT version FROM schema_migrations ORDER BY version");
    }
};

const std::vector<std::vector<std::string>> everyVersion = {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}, {"10"}};

TEST_P(StoreUpgrade, ADatabaseOfBeforeMigratesAndKeepsItsRows) {
    // The path must be set before restart(), which stops the service on the first database and
    // opens this one. The migration runs inside that start.
    options.databasePath = databaseOfBefore();
    restart();
    // Both stores must end at the same six versions although they begin differently: the SQLite
    // file has no version table at all, and the PostgreSQL database already lists 1 and 2.
    EXPECT_EQ(versions(), everyVersion);
    EXPECT_EQ(readTable("SELECT address, title_id FROM outbox"),
              (std::vector<std::vector<std::string>>{{"old@example.com", "ZLVRC"}}));

    // CreateAccount is not sent, so success means the old device row was found by its hash. The
    // player id and the name then prove that it still leads to the same player.
    Reply device = post("/v1/login/custom-id", {{"CustomId", "old-device"},
                                                {"InfoRequestParameters", {{"GetPlayerProfile", true}}}});
    ASSERT_EQ(device.status, 200) << device.body.dump();
    EXPECT_EQ(device.body["PlayerId"], "0A1B2C3D4E5F6071");
    EXPECT_EQ(device.body["InfoResultPayload"]["PlayerProfile"]["DisplayName"], "Old Ace");

    // This is the plain ticket whose hash stands in the old sessions row. The service must hash it
    // the same way as before to find that row.
    const std::string oldTicket = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    Reply inventory = post("/v1/inventory", json::object(), oldTicket);
    ASSERT_EQ(inventory.status, 200) << "the old session still works: " << inventory.body.dump();
    // The whole object is compared: the stored balance of 0 is reported as 0 and not left out, and
    // no other currency appears beside it.
    EXPECT_EQ(inventory.body["VirtualCurrency"], (json{{"GM", 0}}));

    // The old score came without its run: it stays the player's claim and leaves the board.
    EXPECT_EQ(readTable("SELECT player_id, value FROM claims"),
              (std::vector<std::vector<std::string>>{{"0A1B2C3D4E5F6071", "4200"}}));
    // The newcomer sends the same 4200 on purpose. Had the old score stayed on the board it would
    // have come first, as the earlier of two equals, and there would be two rows. The new score
    // shows at once because SetUp() turns on boardTakesClaims.
    std::string newcomer = deviceTicket("new-device");
    sendScore(newcomer, 4200);
    json top = board(newcomer);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_NE(top[0]["PlayerId"], "0A1B2C3D4E5F6071");

    // Of the reset codes mailed before, the newest unused one still works, and only it.
    for (char code : {'a', 'c'})
        EXPECT_EQ(
            post("/v1/account/reset", {{"Token", std::string(64, code)}, {"Password", "new-secret"}}).code(),
            "InvalidResetToken")
            << code;
    // The refused codes are tried before this one, so their refusal cannot be a result of the
    // reset itself. Of the three, c has the latest expiry, 1800003700, but is marked used; b
    // expires ten seconds after a. Choosing by expiry alone would therefore keep the wrong code.
    ASSERT_EQ(post("/v1/account/reset", {{"Token", std::string(64, 'b')}, {"Password", "new-secret"}}).status,
              200);
    // The old password_hash is plain text and no real hash, so this login can succeed only with
    // the password just set. The three failed logins stored for this address do not hold it back
    // either.
    Reply login = post("/v1/login/email", {{"Email", "old@example.com"}, {"Password", "new-secret"}});
    ASSERT_EQ(login.status, 200) << login.body.dump();
    EXPECT_EQ(login.body["PlayerId"], "0A1B2C3D4E5F6071");

    // A second start finds all six versions recorded and must add none. The newcomer's score was
    // stored after the migration and has to remain the only row.
    restart();
    EXPECT_EQ(versions(), everyVersion) << "opening it again changes nothing";
    EXPECT_EQ(board(newcomer).size(), 1u);
}

TEST_P(StoreUpgrade, ADatabaseOfANewerBuildIsRefused) {
    std::string database = otherDatabase();
    writeDatabase(database, "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY);"
                            "INSERT INTO schema_migrations (version) VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10), (11);");
    server::ServiceOptions newer = options;
    newer.databasePath = database;
    server::BackendService service;
    try {
        service.start(newer);
        ADD_FAILURE() << "the service started on a database it does not know";
    } catch (const std::runtime_error& refused) {
        EXPECT_NE(std::string(refused.what()).find("schema version 11 is newer"), std::string::npos)
            << refused.what();
    }
    options.databasePath = database;
    EXPECT_EQ(readTable("SELECT version FROM schema_migrations ORDER BY version"),
              (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}, {"10"}, {"11"}}));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreUpgrade, bothStores, storeName);

} // namespace
} // namespace zv::test
