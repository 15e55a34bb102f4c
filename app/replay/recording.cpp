/*
 * Gives the game version and two small clock conversions.
 */
#include "app/replay/recording.h"

#include <ctime>

namespace zv::replay {

const char* gameVersion() { return ZV_GAME_VERSION; }

LocalDateTime runClock(int64_t startClock, double runSeconds) {
    std::time_t t = std::time_t(startClock) + std::time_t(runSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int64_t localClockNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Adding the zone offset makes runClock's gmtime_r give back local time: at UTC+1, 1000
    // becomes 4600.
    return int64_t(t) + int64_t(tm.tm_gmtoff);
}

} // namespace zv::replay
