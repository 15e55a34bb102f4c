#pragma once
// The preferences store as the engine sees it: integers and floats under string keys, kept across
// runs. Reads and writes work on memory and cost next to nothing; `save()` makes the changes durable
// soon and `flush()` waits until they are. The world saves at the end of every frame. The store
// kept on disk lives under services/ and states its durability contract there.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace zv {

class Preferences {
public:
    using Value = std::variant<int32_t, float>;

    virtual ~Preferences() = default;

    /// The integer under `key`, or `fallback` when it is missing or not an integer.
    virtual int getInt(const std::string& key, int fallback = 0) const = 0;
    /// The float under `key`, or `fallback` when it is missing or not a float.
    virtual float getFloat(const std::string& key, float fallback = 0) const = 0;
    virtual void setInt(const std::string& key, int value) = 0;
    virtual void setFloat(const std::string& key, float value) = 0;
    virtual bool hasKey(const std::string& key) const = 0;
    /// Makes the changes since the last save durable soon.
    virtual void save() = 0;
    /// Blocks until every change so far is durable.
    virtual void flush() = 0;

    /// Number of saves that reached the disk (for tests and the durability check).
    virtual uint64_t durableGeneration() const = 0;
    /// Whether every change so far is durable: false while a write is pending or after one
    /// failed, and for a read-only store that was changed. Call after `flush()` for the final word.
    virtual bool allSaved() const = 0;
    /// Whether the store refuses to write this run.
    virtual bool readOnly() const = 0;
    /// Whether the last write failed (cheap; the window polls it every frame).
    virtual bool writeFailed() const = 0;
    /// Whether the newest copy on disk could not be loaded (it was damaged), so that the store
    /// began from an older copy or from nothing.
    virtual bool newestLost() const = 0;
    /// Where the store is kept ("" for memory only).
    virtual const std::string& path() const = 0;
    /// Every value, by key.
    virtual const std::map<std::string, Value>& values() const = 0;

    /// Called on every write that changes a value, with the key and the new value as text.
    std::function<void(const std::string&, const std::string&)> onChange;
};

} // namespace zv
