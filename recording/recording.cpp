#include "recording/recording.h"

#include "platform/compat.h"

#include <cstdio>
#include <ctime>

namespace zv::replay {

namespace {

/// FNV-1a, 64 bits, fed value by value.
struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    }
    template <class T> Fnv& add(T v) {
        bytes(&v, sizeof v);
        return *this;
    }
};

} // namespace

uint64_t fnv1a64(std::string_view bytes) {
    Fnv f;
    f.bytes(bytes.data(), bytes.size());
    return f.h;
}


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
    return int64_t(t) + int64_t(tm.tm_gmtoff);
}

uint64_t StateSample::hash() const {
    Fnv f;
    f.add(random).add(score).add(coins).add(lives).add(weaponLevel);
    f.add(bitCast<uint32_t>(x)).add(bitCast<uint32_t>(y)).add(objects).add(objectNames);
    return f.h;
}

std::string StateSample::differences(const StateSample& now) const {
    std::string out;
    auto note = [&](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
    auto part = [&](const char* name, const std::string& nowText, const std::string& thenText) {
        if (nowText != thenText) note(std::string(name) + " " + nowText + " (recorded " + thenText + ")");
    };
    auto num = [](auto v) { return std::to_string(v); };
    auto pos = [](float x, float y) {
        char b[64];
        std::snprintf(b, sizeof b, "%.9g,%.9g", double(x), double(y));
        return std::string(b);
    };
    part("random generator", num(now.random), num(random));
    part("score", num(now.score), num(score));
    part("coins", num(now.coins), num(coins));
    part("lives", num(now.lives), num(lives));
    part("weapon level", num(now.weaponLevel), num(weaponLevel));
    part("aircraft position", pos(now.x, now.y), pos(x, y));
    part("live objects", num(now.objects), num(objects));
    if (objectNames != now.objectNames) note("live objects by template");
    return out;
}

} // namespace zv::replay
