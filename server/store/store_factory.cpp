#include "server/store/store_factory.h"

#include "server/store/postgres_store.h"
#include "server/store/sqlite_store.h"

#include <algorithm>

namespace zv::server {

bool StoreFactory::isPostgres(const std::string& database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<Store> StoreFactory::open(const std::string& database, int connections) {
    // PostgreSQL connections are heavy, and SQLite reads take microseconds: past these counts,
    // requests wait for a free connection instead.
    if (isPostgres(database)) return std::make_unique<PostgresStore>(database, std::min(connections, 32));
    return std::make_unique<SqliteStore>(database, std::min(connections, 16));
}

} // namespace zv::server
