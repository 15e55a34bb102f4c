#pragma once

#include "server/service/service_options.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace zv::server {

/// The service's log: lines below the chosen level are dropped. Callers never pass secrets.
/// Control characters in a line (a newline in a requested path, say) are written as \xNN, so
/// that nothing a client sends can start a line of its own.
class Log {
public:
    /// Writes to `sink`, or to standard error when it is unset.
    Log(LogLevel level, std::function<void(std::string_view)> sink);

    /// True when a line of `level` would be written (lets callers skip formatting).
    bool enabled(LogLevel level) const { return level >= level_; }
    /// Writes one line when `level` is enabled.
    void write(LogLevel level, std::string_view line);

    /// `text` with its control characters (C0, DEL and the C1 range of UTF-8) as \xNN.
    static std::string escaped(std::string_view text);

private:
    LogLevel level_;
    std::function<void(std::string_view)> sink_;
    std::mutex mutex_;
};

/// For a line that would otherwise repeat with every request under load: due at most once a
/// second, whichever thread asks first.
class EverySecond {
public:
    /// True the first time it is asked in a second.
    bool due();

private:
    std::atomic<std::int64_t> last_{0};
};

} // namespace zv::server
