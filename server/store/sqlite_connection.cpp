#include "server/store/sqlite_connection.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zv::server {
namespace {

[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw std::runtime_error(std::string("database: ") + what + ": " + sqlite3_errmsg(db));
}

} // namespace

SqliteFileLock::SqliteFileLock(const std::string& path) {
    // flock, not fcntl: SQLite's own fcntl locks neither see it nor are touched by it. Its file
    // descriptor stays open while SQLite's are: closing one of a file's descriptors drops every
    // fcntl lock the process holds on the file.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw std::runtime_error("database " + path + ": cannot open it: " + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    const int error = errno;
    ::close(fd_);
    if (error == EWOULDBLOCK)
        throw std::runtime_error("database " + path +
                                 " is in use by another zelvora-server: a SQLite file serves one process "
                                 "(several processes share a PostgreSQL database)");
    throw std::runtime_error("database " + path + ": cannot lock it: " + std::strerror(error));
}

SqliteFileLock::~SqliteFileLock() { ::close(fd_); }

SqliteConnection::Query::~Query() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

SqliteConnection::Query& SqliteConnection::Query::bind(int index, std::string_view text) {
    if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

SqliteConnection::Query& SqliteConnection::Query::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

SqliteConnection::Query& SqliteConnection::Query::bindNull(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

bool SqliteConnection::Query::step() {
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
}

std::optional<std::string> SqliteConnection::Query::text(int index) const {
    if (sqlite3_column_type(statement_, index) == SQLITE_NULL) return std::nullopt;
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    return std::string(data, static_cast<size_t>(sqlite3_column_bytes(statement_, index)));
}

std::int64_t SqliteConnection::Query::integer(int index) const {
    return sqlite3_column_int64(statement_, index);
}

SqliteConnection::SqliteConnection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("database: cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
}

SqliteConnection::~SqliteConnection() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
}

void SqliteConnection::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db_, sql);
}

SqliteConnection::Query SqliteConnection::query(const char* sql) {
    auto [it, added] = statements_.try_emplace(sql, nullptr);
    if (added &&
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &it->second, nullptr) != SQLITE_OK) {
        statements_.erase(it);
        fail(db_, "prepare");
    }
    return Query(db_, it->second);
}

int SqliteConnection::changes() const { return sqlite3_changes(db_); }

} // namespace zv::server
