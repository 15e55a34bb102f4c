#include "server/service/log.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zv::server {
namespace {

constexpr const char* levelNames[] = {"debug", "info", "warning", "error"};
constexpr int journalPriorities[] = {7, 6, 4, 3}; // syslog's debug, info, warning, err

/// Now in UTC, ISO 8601 to the millisecond: 2026-12-25T10:00:00.123Z.
std::string isoTime() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

} // namespace

Log::Log(LogLevel level, std::function<void(std::string_view)> sink, LogFormat format, bool journal,
         std::string program)
    : level_(level), sink_(std::move(sink)), format_(format), journal_(journal), program_(std::move(program)) {}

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

bool Log::stderrIsJournal() {
    // "DEVICE:INODE" of the stream systemd connected to the journal; a redirected stderr differs.
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat own {};
    if (!stream || fstat(STDERR_FILENO, &own) != 0) return false;
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    return device == static_cast<unsigned long long>(own.st_dev) &&
           inode == static_cast<unsigned long long>(own.st_ino);
}

std::string Log::formatted(LogLevel level, std::string_view line, std::string_view client) const {
    const int index = static_cast<int>(level);
    std::string out;
    if (journal_) out = "<" + std::to_string(journalPriorities[index]) + ">";
    std::string message = escaped(line);
    if (format_ == LogFormat::json) {
        nlohmann::ordered_json object;
        if (!journal_) object["time"] = isoTime();
        object["program"] = program_;
        object["level"] = levelNames[index];
        if (!client.empty()) object["client"] = escaped(client);
        object["message"] = std::move(message);
        return out + object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (!journal_) out += isoTime() + " ";
    out += program_ + " " + levelNames[index] + ": ";
    if (!client.empty()) out += escaped(client) + " ";
    return out + message;
}

void Log::write(LogLevel level, std::string_view line, std::string_view client) {
    if (!enabled(level)) return;
    if (sink_) {
        std::string text = client.empty() ? escaped(line) : escaped(client) + " " + escaped(line);
        std::lock_guard lock(mutex_);
        sink_(text);
        return;
    }
    std::string text = formatted(level, line, client) + '\n';
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

bool EverySecond::due() {
    using namespace std::chrono;
    std::int64_t second = duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
    std::int64_t last = last_.load();
    return second > last && last_.compare_exchange_strong(last, second);
}

} // namespace zv::server
