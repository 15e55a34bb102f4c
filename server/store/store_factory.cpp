#include "server/store/store_factory.h"

#include "server/store/postgres_store.h"
#include "server/store/sqlite_store.h"


namespace zv::server {

bool StoreFactory::isPostgres(const std::string& database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<Store> StoreFactory::open(const std::string& database, int connections) {
    // The pool is the caller's to size (--db-pool): past it, requests wait for a free connection.
    if (isPostgres(database)) return std::make_unique<PostgresStore>(database, connections);
    return std::make_unique<SqliteStore>(database, connections);
}

} // namespace zv::server
