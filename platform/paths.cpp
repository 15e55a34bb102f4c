#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>

namespace zv {

std::string defaultDataDir() {
    std::filesystem::path dir;
    if (const char* v = std::getenv("ZELVORA_DATA_DIR"); v && *v)
        dir = v;
    else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        dir = std::filesystem::path(x) / "zelvora";
    else if (const char* h = std::getenv("HOME"); h && *h)
        dir = std::filesystem::path(h) / ".local/share/zelvora";
    else
        dir = std::filesystem::temp_directory_path() / "zelvora";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

std::string makeTempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

} // namespace zv
