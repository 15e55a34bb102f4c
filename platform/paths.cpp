/*
 * Works out the player's folders from the environment and makes temporary ones. A single chosen
 * folder overrides the separate lookups, which try the XDG variable, then HOME, then the temporary
 * folder.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>

namespace zv {

namespace {

const char* variable(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset, so the next choice is tried.
    return v && *v ? v : nullptr;
}

/// One of the XDG folders: $`xdg`/zelvora, else ~/`underHome`/zelvora, and with no home either
/// `homeless` in the temporary folder.
struct XdgFolder {
    const char* xdg;
    const char* underHome;
    const char* homeless;
    std::string path() const {
        if (const char* x = variable(xdg)) return (std::filesystem::path(x) / "zelvora").string();
        if (const char* home = variable("HOME"))
            return (std::filesystem::path(home) / underHome / "zelvora").string();
        return (std::filesystem::temp_directory_path() / homeless).string();
    }
};

constexpr XdgFolder kData{"XDG_DATA_HOME", ".local/share", "zelvora"};
constexpr XdgFolder kConfig{"XDG_CONFIG_HOME", ".config", "zelvora"};
// With no home, data and config share one temporary folder and the cache lies inside it.
constexpr XdgFolder kCache{"XDG_CACHE_HOME", ".cache", "zelvora/cache"};

} // namespace

UserFolders userFolders(const std::string& chosen) {
    std::string one = chosen;
    if (one.empty())
        if (const char* v = variable("ZELVORA_DATA_DIR")) one = v;
    if (!one.empty()) return {one, one, (std::filesystem::path(one) / "cache").string()};
    return {kData.path(), kConfig.path(), kCache.path()};
}

std::string makeTempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes its characters over the six Xs in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

} // namespace zv
