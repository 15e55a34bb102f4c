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
// - A build without threads (the web build) writes in the frame instead, at the device's pace: a
//   `save()` after a change writes, syncs and renames before it returns, in the same format and
//   by the same steps, unless the last write was less than `pacedInterval` ago; then the first
//   save after the interval writes everything changed meanwhile. A change is thus on disk within
//   the interval and a frame, and a store changed every frame is written a few times a second,
//   not every frame. `flush()` writes at once.
// - The world saves at the end of every frame, so a change nobody saved is on disk as soon as a
//   saved one would be.
// - A kill at any instant leaves either the old or the new file: never a mix.
// - The previous good file is kept as "<file>.bak". On load the newest valid of the file, "<file>.tmp"
//   and the backup wins. By age the backup is older than the file, and the file older than a
//   ".tmp" (a write not yet put in place).
// - A damaged copy is never overwritten or deleted: on load it is moved aside, before anything is
//   written, to "<file>.damaged-N" (N one above the highest already there, so a name is never
//   reused), and the error log names both. When a damaged copy is newer than the one that loaded
//   (or none loaded), the newest progress is lost: `newestLost()` says so, and so does the log.
//   A ".tmp" cut short is a save that never finished (a kill while writing it): it is kept aside
//   too, but held nothing that was saved, so it loses nothing.
// - A newest copy found in "<file>.tmp" is renamed into place before anything else is written, so
//   the next write (which truncates ".tmp" first) can never lose it.
// - A copy that exists but cannot be read (permissions, an I/O error, a folder in its place) is
//   never overwritten or moved: the store stays read-only for the run and says so in the error log.

#include "platform/compat.h"
#include "platform/prefs.h"

#include <atomic>
#include <chrono>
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

/// Runs after every store write that reached the disk (the file synced and renamed, its folder
/// synced): where a web page copies its file system to the browser's lasting storage. Runs on
/// the thread that wrote; nullptr (the default) runs nothing.
using StoreSyncedHook = void (*)();
void setStoreSyncedHook(StoreSyncedHook hook);

class FilePreferences final : public Preferences {
public:
    /// Test hook on the steps that touch the disk: "write" (after ".tmp" was opened and truncated),
    /// "backup" (moving the file to ".bak"), "rename" (putting ".tmp" in place), "recover"
    /// (moving a newest ".tmp" into place on load) and "aside" (moving a damaged copy aside on
    /// load). Returning false makes the step fail as a full disk would. Runs on the writer thread,
    /// except "recover" and "aside".
    using FaultHook = std::function<bool(std::string_view step)>;
    /// Who writes the file: the writer thread, or `save()` itself, in the caller's frame: at
    /// every save after a change, or at most once per `pacedInterval`.
    enum class Writer { Thread, InFrame, Paced };
    static constexpr Writer defaultWriter = threadsAvailable ? Writer::Thread : Writer::Paced;
    /// The least time between two writes of a paced store.
    static constexpr std::chrono::milliseconds pacedInterval{250};

    /// A store kept in `path` (empty: memory only). Loads what is there.
    explicit FilePreferences(std::string path = {}, Log* log = nullptr, FaultHook fault = {},
                             Writer writer = defaultWriter);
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
    /// Whether the newest copy on disk was damaged, so that an older one (or nothing) loaded.
    bool newestLost() const override { return newestLost_; }
    const std::string& path() const override { return path_; }

    const std::map<std::string, Value>& values() const override { return values_; }

    /// The file format, exposed for tests: returns false when `text` is damaged.
    static bool parse(const std::string& text, std::map<std::string, Value>& out, std::string& why);
    static std::string serialize(const std::map<std::string, Value>& values);

private:
    /// Hands the changes to the writer (or writes them) now, whatever the pace.
    void saveNow();
    void writerLoop();
    /// Writes the pending snapshot: unlocks `lock` for the disk's steps and locks it again.
    void writePending(std::unique_lock<std::mutex>& lock);
    void load();
    void recoverNewCopy(bool mainValid);
    /// Moves the damaged `file` to the next free "<path>.damaged-N"; returns that name, or "" (with
    /// `why` set) when it could not be moved.
    std::string setAside(const std::string& file, std::string& why);
    void set(const std::string& key, Value v);
    /// Logs a failed write once, until a write succeeds again; called with the lock held.
    void reportWriteFailure();

    std::string path_;
    Log* log_;
    FaultHook fault_;
    Writer writerKind_;
    bool readOnly_ = false;   ///< a copy could not be read: nothing is written this run
    bool newestLost_ = false; ///< a damaged copy was newer than the one that loaded
    bool changed_ = false;    ///< any value changed since the store was opened
    std::map<std::string, Value> values_;
    bool dirty_ = false; ///< changed since the last snapshot was handed to the writer

    mutable std::mutex mutex_;
    std::condition_variable wake_, written_;
    std::string pending_; ///< snapshot waiting for the writer
    uint64_t pendingGeneration_ = 0;
    uint64_t handedGeneration_ = 0;
    uint64_t durableGeneration_ = 0;
    uint64_t writtenGeneration_ = 0; ///< last generation the writer finished with, written or not
    std::atomic<bool> retry_{false}; ///< the last write failed: the next save writes again
    bool stop_ = false;
    bool flushing_ = false;
    std::atomic<bool> failed_{false}; ///< the last write failed; the window reads it without the lock
    bool failureReported_ = false;
    std::chrono::steady_clock::time_point lastWrite_{}; ///< a paced store's last write
    bool wroteOnce_ = false;
    std::thread writer_;
};

} // namespace zv
