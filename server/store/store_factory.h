#pragma once

#include "server/store/store.h"

#include <memory>
#include <string>

namespace zv::server {

/// Picks the store from the database setting: a postgresql:// (or postgres://) address opens
/// PostgreSQL, anything else is the path of a SQLite file.
class StoreFactory {
public:
    /// Opens the store with at most `connections` connections for concurrent requests.
    static std::unique_ptr<Store> open(const std::string& database, int connections);
    /// Whether `database` names a PostgreSQL database.
    static bool isPostgres(const std::string& database);
};

} // namespace zv::server
