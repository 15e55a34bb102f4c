#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace zv::server {

/// Holds a database file for this process alone, from before its first connection opens until
/// after its last closes. SQLite itself lets processes share a file; the service does not (its
/// board cache and the order of reached scores live in the process), so a second service on the
/// file, in this process or another, is refused at start, saying so.
class SqliteFileLock {
public:
    /// Takes the file at `path` (creating it when missing). Throws std::runtime_error when
    /// another holds it or it cannot be opened.
    explicit SqliteFileLock(const std::string& path);
    ~SqliteFileLock();
    SqliteFileLock(const SqliteFileLock&) = delete;
    SqliteFileLock& operator=(const SqliteFileLock&) = delete;

private:
    int fd_ = -1;
};

/// One SQLite connection with its prepared statements, kept for reuse. Values only ever reach
/// SQL as bound parameters. Used by one thread at a time.
class SqliteConnection {
public:
    /// A prepared statement in use: bind, step, read; reset when it goes out of scope.
    class Query {
    public:
        Query(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
        ~Query();
        Query(const Query&) = delete;
        Query& operator=(const Query&) = delete;

        /// Binds parameter `index` (1-based) to text, an integer or NULL.
        Query& bind(int index, std::string_view text);
        /// Binds an integer parameter.
        Query& bind(int index, std::int64_t value);
        /// Binds NULL.
        Query& bindNull(int index);
        /// Advances to the next row; false when there is none.
        bool step();
        /// Runs a statement that returns no rows.
        void run() { (void)step(); }
        /// Column `index` (0-based) of the current row as text; nothing for NULL.
        std::optional<std::string> text(int index) const;
        /// Column `index` of the current row as an integer.
        std::int64_t integer(int index) const;

    private:
        sqlite3* db_;
        sqlite3_stmt* statement_;
    };

    /// Opens (creating when missing) the database at `path`.
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    /// Runs SQL without parameters (schema, pragmas, transaction control).
    void exec(const char* sql);
    /// The cached prepared form of `sql`, ready to bind.
    Query query(const char* sql);
    /// Rows changed by the last statement.
    int changes() const;

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

} // namespace zv::server
