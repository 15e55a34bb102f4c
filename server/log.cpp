#include "server/log.h"

#include <cstdio>

namespace zv::server {

Log::Log(LogLevel level, std::function<void(std::string_view)> sink)
    : level_(level), sink_(std::move(sink)) {}

void Log::write(LogLevel level, std::string_view line) {
    if (!enabled(level)) return;
    static constexpr const char* names[] = {"debug", "info", "warning", "error"};
    std::lock_guard lock(mutex_);
    if (sink_) {
        sink_(line);
        return;
    }
    std::fprintf(stderr, "zelvora-server %s: %.*s\n", names[static_cast<int>(level)],
                 static_cast<int>(line.size()), line.data());
}

} // namespace zv::server
