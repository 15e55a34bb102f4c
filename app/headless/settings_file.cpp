#include "app/headless/settings_file.h"

#include "scenes/game_settings.h"
#include "services/ad_network.h"

#include <algorithm>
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

// Carriage returns count as blanks, so CRLF files parse like LF ones. The result is a view into
// the caller's text and lasts no longer than it.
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
    // Asked of the open descriptor rather than the path, so the file checked is the very one read,
    // even if the path is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && S_ISDIR(st.st_mode))
        why = "is a folder, not a settings file", ok = false;
    else if (ok && !S_ISREG(st.st_mode))
        why = "is not a regular file", ok = false;
    char buf[4096];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal may interrupt the read before any data arrives; that is no failure, so the read
        // is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::string("cannot be read (") + std::strerror(errno) + ")";
            ok = false;
        } else if (n == 0) {
            break;
        } else if (text.size() + size_t(n) > kMaxSettingsBytes) {
            // Counted from the bytes read, not from the size `fstat` gave, so a file that grows
            // meanwhile is still held to the limit: 65536 bytes pass, 65537 do not.
            why = "is larger than " + std::to_string(kMaxSettingsBytes / 1024) + " KiB";
            ok = false;
        } else {
            text.append(buf, size_t(n));
        }
    }
    ::close(fd);
    return ok;
}

/// The line that says why `value` does not fit `key`.
std::string refused(std::string_view key, std::string_view expected, std::string_view value) {
    return std::string(key) + ": expected " + std::string(expected) + ", got \"" + std::string(value) + "\"";
}

/// What a key's value must be; "" when `value` fits, else why it does not.
using ValueCheck = std::string (*)(std::string_view key, std::string_view value);

std::string fillRate(std::string_view, std::string_view value) {
    std::string why;
    AdNetworkOptions::fromSettings(std::string(value), "none", &why);
    return why;
}

std::string failure(std::string_view, std::string_view value) {
    std::string why;
    AdNetworkOptions::fromSettings("1", std::string(value), &why);
    return why;
}

constexpr std::string_view lettersAndDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

/// Whether `value` is 1 to `longest` characters, each a letter, a digit or one of `others`.
bool isWord(std::string_view value, size_t longest, std::string_view others) {
    return !value.empty() && value.size() <= longest &&
           std::all_of(value.begin(), value.end(), [others](char c) {
               return lettersAndDigits.find(c) != std::string_view::npos || others.find(c) != std::string_view::npos;
           });
}

/// An identifier the service or the ad network is given: a word of letters, digits and "-_.:/~".
std::string identifier(std::string_view key, std::string_view value) {
    return isWord(value, 64, "-_.:/~") ? std::string() : refused(key, "up to 64 letters, digits or -_.:/~", value);
}

/// The service's title identifiers: up to 16 letters and digits.
std::string title(std::string_view key, std::string_view value) {
    return isWord(value, 16, "") ? std::string() : refused(key, "1 to 16 letters and digits", value);
}

std::string address(std::string_view key, std::string_view value) {
    return isWebAddress(value) ? std::string() : refused(key, "an http:// or https:// address with a host", value);
}

/// An address, or nothing for the game's own choice.
std::string addressOrNone(std::string_view key, std::string_view value) {
    return value.empty() ? std::string() : address(key, value);
}

} // namespace

bool isWebAddress(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("http://"))
        rest = url.substr(7);
    else if (url.starts_with("https://"))
        rest = url.substr(8);
    else
        return false;
    for (unsigned char c : url)
        if (c <= ' ' || c >= 0x7f) return false; // no spaces, controls or bytes a browser would guess at
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false; // no credentials in a settings file
    std::string_view host = authority, port;
    if (authority.starts_with('[')) { // an IPv6 literal
        const size_t close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
    } else if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon);
    }
    if (host.empty()) return false;
    if (port.empty()) return true;
    port.remove_prefix(1); // ':'
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const int number = std::stoi(std::string(port));
    return number >= 1 && number <= 65535;
}

bool loadSettingsFile(const std::string& path, scenes::GameSettings& settings, std::string& error) {
    std::string text, why;
    bool missing = false;
    if (!readBounded(path, text, missing, why)) {
        if (missing) return true; // no file: the defaults stand
        error = path + ": " + why;
        return false;
    }
    struct Field {
        std::string_view key;
        std::string* value;
        ValueCheck check;
    };
    const std::array<Field, 12> fields{{
        {"adUnitBanner", &settings.adUnitBanner, identifier},
        {"adUnitInterstitial", &settings.adUnitInterstitial, identifier},
        {"adUnitRewarded", &settings.adUnitRewarded, identifier},
        {"adFillRate", &settings.adFillRate, fillRate},
        {"adFailure", &settings.adFailure, failure},
        {"backendUrl", &settings.backendUrl, addressOrNone},
        {"backendTitleId", &settings.backendTitleId, title},
        {"recoveryTitleId", &settings.recoveryTitleId, title},
        {"connectivityProbeUrl", &settings.connectivityProbeUrl, addressOrNone},
        {"storePageUrl", &settings.storePageUrl, address},
        {"makerPageUrl", &settings.makerPageUrl, address},
        {"privacyPolicyUrl", &settings.privacyPolicyUrl, address},
    }};
    std::string_view rest = text;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    for (int number = 1; !rest.empty(); ++number) {
        size_t end = rest.find('\n');
        std::string_view line = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](std::string_view what) {
            error = path + ":" + std::to_string(number) + ": " + std::string(what);
            return false;
        };
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected 'key = value'");
        std::string_view key = trim(line.substr(0, eq));
        if (key.empty()) return fail("a key is missing before '='");
        const std::string_view value = trim(line.substr(eq + 1));
        for (const Field& field : fields) {
            if (key != field.key) continue;
            // A later line never hides a bad one: the file is wrong until that line is mended.
            if (std::string why = field.check(key, value); !why.empty()) return fail(why);
            *field.value = value;
        }
    }
    return true;
}

} // namespace zv::app
