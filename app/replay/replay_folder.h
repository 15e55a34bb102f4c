#pragma once
// A replay's own data folder: a replay never touches a player's files.

#include "platform/paths.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace zv::replay {

/// A fresh temporary data folder once `make` is called, removed with the object.
struct ReplayFolder {
    std::string path; ///< "" until made

    ReplayFolder() = default;
    ReplayFolder(const ReplayFolder&) = delete;
    ReplayFolder& operator=(const ReplayFolder&) = delete;
    ~ReplayFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }

    void make() { path = makeTempDir("zelvora-replay"); }
};

} // namespace zv::replay
