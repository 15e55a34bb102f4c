#include "app/headless/settings_file.h"

#include "scenes/game_settings.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::app {

namespace {

std::string_view trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

/// Reads the whole of a regular file of bounded size; false with `why` otherwise.
bool readBounded(const std::string& path, std::string& text, bool& missing, std::string& why) {
    // Non-blocking, so that a FIFO in the file's place cannot hold the game at open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        missing = errno == ENOENT;
        why = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && S_ISDIR(st.st_mode))
        why = "is a folder, not a settings file", ok = false;
    else if (ok && !S_ISREG(st.st_mode))
        why = "is not a regular file", ok = false;
    char buf[4096];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::string("cannot be read (") + std::strerror(errno) + ")";
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text.size() + size_t(n) > kMaxSettingsBytes) {
            why = "is larger than " + std::to_string(kMaxSettingsBytes / 1024) + " KiB";
            ok = false;
        } else {
            text.append(buf, size_t(n));
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

bool loadSettingsFile(const std::string& path, scenes::GameSettings& settings, std::string& error) {
    std::string text, why;
    bool missing = false;
    if (!readBounded(path, text, missing, why)) {
        if (missing) return true; // no file: the defaults stand
        error = path + ": " + why;
        return false;
    }
    const std::array<std::pair<std::string_view, std::string*>, 12> fields{{
        {"adUnitBanner", &settings.adUnitBanner},
        {"adUnitInterstitial", &settings.adUnitInterstitial},
        {"adUnitRewarded", &settings.adUnitRewarded},
        {"adFillRate", &settings.adFillRate},
        {"adFailure", &settings.adFailure},
        {"backendUrl", &settings.backendUrl},
        {"backendTitleId", &settings.backendTitleId},
        {"recoveryTitleId", &settings.recoveryTitleId},
        {"connectivityProbeUrl", &settings.connectivityProbeUrl},
        {"storePageUrl", &settings.storePageUrl},
        {"makerPageUrl", &settings.makerPageUrl},
        {"privacyPolicyUrl", &settings.privacyPolicyUrl},
    }};
    std::string_view rest = text;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    for (int number = 1; !rest.empty(); ++number) {
        size_t end = rest.find('\n');
        std::string_view line = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](const char* what) {
            error = path + ":" + std::to_string(number) + ": " + what;
            return false;
        };
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected 'key = value'");
        std::string_view key = trim(line.substr(0, eq));
        if (key.empty()) return fail("a key is missing before '='");
        for (const auto& [name, field] : fields)
            if (key == name) *field = trim(line.substr(eq + 1));
    }
    return true;
}

} // namespace zv::app
