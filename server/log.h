#pragma once

#include "server/service_options.h"

#include <mutex>
#include <string_view>

namespace zv::server {

/// The service's log: lines below the chosen level are dropped. Callers never pass secrets.
class Log {
public:
    /// Writes to `sink`, or to standard error when it is unset.
    Log(LogLevel level, std::function<void(std::string_view)> sink);

    /// True when a line of `level` would be written (lets callers skip formatting).
    bool enabled(LogLevel level) const { return level >= level_; }
    /// Writes one line when `level` is enabled.
    void write(LogLevel level, std::string_view line);

private:
    LogLevel level_;
    std::function<void(std::string_view)> sink_;
    std::mutex mutex_;
};

} // namespace zv::server
