#pragma once
// The preferences store kept on disk: the engine's `Preferences`, written by a thread of its own.
//
// Durability contract:
// - Reads and writes work on memory and cost next to nothing; `save()` with nothing changed since
//   the last save is a flag test.
// - `save()` after a change hands a snapshot to a writer thread and returns at once. The writer
//   waits up to 100 ms to gather more changes, then writes a new file beside the old one, syncs it
//   and renames it over the old one. A changed save is thus on disk within about 0.15 s
//   (100 ms plus the write), and always within 0.5 s.
// - `flush()` waits until everything written so far is on disk; leaving a scene and quitting call it.
// - The world saves at the end of every frame, so a change nobody saved is on disk as soon as a
//   saved one would be.
// - A kill at any instant leaves either the old or the new file: never a mix.
// - The previous good file is kept as "<file>.bak". On load the newest valid of the file, "<file>.tmp"
//   and the backup wins. Every damaged copy is reported in the error log, naming the file; only when
//   none is valid does the store start empty (and says so).
// - A newest copy found in "<file>.tmp" is renamed into place before anything else is written, so
//   the next write (which truncates ".tmp" first) can never lose it.
// - A copy that exists but cannot be read (permissions, an I/O error, a folder in its place) is
//   never overwritten or moved: the store stays read-only for the run and says so in the error log.

#include "platform/prefs.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace zv {

class Log;

class FilePreferences final : public Preferences {
public:
    /// Test hook on the steps that touch the disk: "write" (after ".tmp" was opened and truncated),
    /// "backup" (moving the file to ".bak"), "rename" (putting ".tmp" in place) and "recover"
    /// (moving a newest ".tmp" into place on load). Returning false makes the step fail as a full
    /// disk would. Runs on the writer thread, except "recover".
    using FaultHook = std::function<bool(std::string_view step)>;

    /// A store kept in `path` (empty: memory only). Loads what is there.
    explicit FilePreferences(std::string path = {}, Log* log = nullptr, FaultHook fault = {});
    ~FilePreferences() override;
    FilePreferences(const FilePreferences&) = delete;
    FilePreferences& operator=(const FilePreferences&) = delete;

    /// The integer under `key`, or `fallback` when it is missing or not an integer.
    int getInt(const std::string& key, int fallback = 0) const override;
    /// The float under `key`, or `fallback` when it is missing or not a float.
    float getFloat(const std::string& key, float fallback = 0) const override;
    void setInt(const std::string& key, int value) override;
    void setFloat(const std::string& key, float value) override;
    bool hasKey(const std::string& key) const override;
    /// Makes the changes since the last save durable soon (see the contract above).
    void save() override;
    /// Blocks until every change so far is on disk.
    void flush() override;
    /// Changes not yet handed to the writer are also written when the store is flushed or closed.

    /// Number of saves that reached the disk (for tests and the durability check).
    uint64_t durableGeneration() const override;
    /// Whether every change so far is on disk: false while a write is pending or after one failed,
    /// and for a read-only store that was changed. Call after `flush()` for the final word.
    bool allSaved() const override;
    /// Whether the store refuses to write this run (a copy on disk could not be read).
    bool readOnly() const override { return readOnly_; }
    /// Whether the last write failed (cheap; the window polls it every frame).
    bool writeFailed() const override { return failed_.load(std::memory_order_relaxed); }
    const std::string& path() const override { return path_; }

    const std::map<std::string, Value>& values() const override { return values_; }

    /// The file format, exposed for tests: returns false when `text` is damaged.
    static bool parse(const std::string& text, std::map<std::string, Value>& out, std::string& why);
    static std::string serialize(const std::map<std::string, Value>& values);

private:
    void writerLoop();
    void load();
    void recoverNewCopy(bool mainValid);
    void set(const std::string& key, Value v);
    /// Logs a failed write once, until a write succeeds again; called with the lock held.
    void reportWriteFailure();

    std::string path_;
    Log* log_;
    FaultHook fault_;
    bool readOnly_ = false; ///< a copy could not be read: nothing is written this run
    bool changed_ = false;  ///< any value changed since the store was opened
    std::map<std::string, Value> values_;
    bool dirty_ = false; ///< changed since the last snapshot was handed to the writer

    mutable std::mutex mutex_;
    std::condition_variable wake_, written_;
    std::string pending_; ///< snapshot waiting for the writer
    uint64_t pendingGeneration_ = 0;
    uint64_t handedGeneration_ = 0;
    uint64_t durableGeneration_ = 0;
    uint64_t writtenGeneration_ = 0; ///< last generation the writer finished with, written or not
    bool mainGood_ = true;           ///< the file on disk is valid, so it may become the backup
    std::atomic<bool> retry_{false}; ///< the last write failed: the next save writes again
    bool stop_ = false;
    bool flushing_ = false;
    std::atomic<bool> failed_{false}; ///< the last write failed; the window reads it without the lock
    bool failureReported_ = false;
    std::thread writer_;
};

} // namespace zv
