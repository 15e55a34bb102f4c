#include "app/headless/data_folder.h"

#include "app/headless/settings_file.h"
#include "platform/paths.h"
#include "platform/world.h"
#include "services/prefs.h"
#include "services/private_files.h"

#include <filesystem>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zv::app {

namespace {
/// The game's own files an older game made readable by others: only the player may read them now.
/// The folder itself keeps what the player gave it.
void closeOwnFiles(const std::string& dir) {
    for (const char* name : {"zelvora.lock", "device-id", "device-tokens", "run-keys", "prefs.dat", "prefs.dat.bak",
                             "prefs.dat.tmp", "backend.db", "backend.db-wal", "backend.db-shm", "backend.db-journal"})
        keepPrivate((std::filesystem::path(dir) / name).string(), false);
}
} // namespace

DataFolder::~DataFolder() {
    if (lockFd_ >= 0) ::close(lockFd_); // closing releases the lock
}

bool DataFolder::open(const std::string& asked, std::string& error) {
    folders_ = userFolders(asked);
    const std::string& dir = folders_.data;
    if (!makePrivateFolder(dir)) {
        error = "--data-dir: cannot use \"" + dir + "\" as a folder";
        return false;
    }
    // The kernel drops the lock with the process, so a game that was killed never blocks the next.
    const std::string lockFile = (std::filesystem::path(dir) / "zelvora.lock").string();
    lockFd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) lockFd_ = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    // A folder that cannot even hold the lock file is read-only: nobody can write the store there,
    // so two games cannot lose each other's progress in it, and the store says it cannot save.
    if (lockFd_ < 0) return true;
    closeOwnFiles(dir);
    while (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const bool taken = errno == EWOULDBLOCK;
        ::close(lockFd_);
        lockFd_ = -1;
        if (!taken) return true; // a file system without locks: as before, unguarded
        error = "another Zelvora is using " + dir;
        return false;
    }
    return true;
}

namespace {
std::filesystem::path settingsIn(const std::string& folder) {
    return std::filesystem::path(folder) / "settings.ini";
}
} // namespace

// The data folder's first, so that setups from before the config folder keep working.
std::string DataFolder::settingsPath() const {
    std::error_code ec;
    const auto own = settingsIn(folders_.data);
    return (std::filesystem::exists(own, ec) ? own : settingsIn(folders_.config)).string();
}

std::string DataFolder::settingsNote() const {
    if (folders_.config == folders_.data) return {};
    std::error_code ec;
    const std::string read = settingsPath(), config = settingsIn(folders_.config).string();
    if (read == config || !std::filesystem::exists(config, ec)) return {};
    return "reading " + read + "; " + config + " is not read while that one is there";
}

bool DataFolder::loadSettings(scenes::GameSettings& settings, std::string& error) const {
    return loadSettingsFile(settingsPath(), settings, error);
}

void DataFolder::openStore(World& world) const {
    world.replacePrefs(std::make_shared<FilePreferences>(
        (std::filesystem::path(folders_.data) / "prefs.dat").string(), &world.log()));
}

} // namespace zv::app
