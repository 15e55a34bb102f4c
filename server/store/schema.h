#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::server {

/// The database was migrated by a newer build than this one: it is left untouched, and the
/// program stops with a status of its own (a restart would meet the same).
struct SchemaTooNew : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The tables of both stores as one list of numbered migrations. Each database records the
/// versions it has in the table schema_migrations; opening a store applies the ones it lacks,
/// in order, the same way on SQLite and PostgreSQL.
class Schema {
public:
    /// The store a migration runs on: the few words where their SQL differs.
    enum class Dialect { sqlite, postgres };

    /// What the migration runner needs of one database connection.
    struct Database {
        Dialect dialect = Dialect::sqlite;                ///< which store it is
        std::function<void(const std::string& sql)> exec; ///< runs statements without parameters
        std::function<std::vector<int>()> versions;       ///< every version in schema_migrations
    };

    /// The newest version this build knows.
    static int latest();
    /// Creates schema_migrations when missing, then applies every migration the database lacks
    /// in one transaction: on any failure the database is left as it was. Throws
    /// std::runtime_error when it fails, SchemaTooNew when the database is newer than this build.
    static void migrate(const Database& db);
};

} // namespace zv::server
