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
///
/// A text line reads `2026-12-25T10:00:00.123Z zelvora-server info: 203.0.113.7 message`: the
/// time in UTC to the millisecond, the program, the level, the client the line is about (when
/// there is one) and the message. A sink (the game, the tests) gets the client and the message
/// alone. A JSON line holds the same as "time", "program", "level",
/// "client" and "message". Under the systemd journal a line has no time (the journal stamps
/// its own) and starts with the priority the journal reads ("<6>" for info).
class Log {
public:
    /// Writes to `sink`, or to standard error when it is unset; `program` names the writer.
    Log(LogLevel level, std::function<void(std::string_view)> sink, LogFormat format = LogFormat::text,
        bool journal = false, std::string program = "zelvora-server");

    /// True when a line of `level` would be written (lets callers skip formatting).
    bool enabled(LogLevel level) const { return level >= level_; }
    /// Writes one line when `level` is enabled; `client` is the address of the client the line
    /// is about, if any.
    void write(LogLevel level, std::string_view line, std::string_view client = {});

    /// `text` with its control characters (C0, DEL and the C1 range of UTF-8) as \xNN.
    static std::string escaped(std::string_view text);
    /// Whether standard error is the journal's stream (systemd says so in JOURNAL_STREAM).
    static bool stderrIsJournal();

private:
    std::string formatted(LogLevel level, std::string_view line, std::string_view client) const;

    LogLevel level_;
    std::function<void(std::string_view)> sink_;
    LogFormat format_;
    bool journal_;
    std::string program_;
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
