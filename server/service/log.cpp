#include "server/service/log.h"

#include <chrono>
#include <cstdio>

namespace zv::server {

Log::Log(LogLevel level, std::function<void(std::string_view)> sink)
    : level_(level), sink_(std::move(sink)) {}

std::string Log::escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&out](unsigned char byte) {
        static constexpr char digits[] = "0123456789abcdef";
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    };
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7f) {
            hex(byte);
        } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) { // U+0080..U+009F
            hex(byte);
            hex(next);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void Log::write(LogLevel level, std::string_view line) {
    if (!enabled(level)) return;
    static constexpr const char* names[] = {"debug", "info", "warning", "error"};
    std::string safe = escaped(line);
    std::lock_guard lock(mutex_);
    if (sink_) {
        sink_(safe);
        return;
    }
    std::fprintf(stderr, "zelvora-server %s: %.*s\n", names[static_cast<int>(level)],
                 static_cast<int>(safe.size()), safe.data());
}

bool EverySecond::due() {
    using namespace std::chrono;
    std::int64_t second = duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
    std::int64_t last = last_.load();
    return second > last && last_.compare_exchange_strong(last, second);
}

} // namespace zv::server
