#pragma once
// settings.ini: lines "key = value", '#' starts a comment, blank lines and unknown keys are
// ignored, a leading UTF-8 byte order mark is accepted. Every key has a default, so the file may be
// missing or partial. A value that does not fit its key (a rate that is not a number from 0 to 1,
// an address that is not http:// or https:// with a host, ...) refuses the file at its line.

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::scenes {
struct GameSettings;
}

namespace zv::app {

/// The largest settings.ini read; anything bigger is refused rather than read without end.
inline constexpr size_t kMaxSettingsBytes = 64 * 1024;

/// Whether `url` is an http:// or https:// address with a host (and a port from 1 to 65535 when
/// it names one), with no spaces, controls or credentials.
bool isWebAddress(std::string_view url);

/// Reads `path` over `settings`. A missing file leaves the defaults. Only a regular file of at most
/// `kMaxSettingsBytes` is read (never a FIFO or a device). On failure returns false with one line
/// in `error` naming the path once: "PATH: why" or "PATH:LINE: why".
bool loadSettingsFile(const std::string& path, scenes::GameSettings& settings, std::string& error);

} // namespace zv::app
