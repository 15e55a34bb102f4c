#pragma once
// The folder both front ends keep a player's files in: the store, the device identifier, the
// cache and settings.ini. One game at a time uses a folder: `DataFolder` holds a lock on it for as
// long as it lives (the process's life in the front ends).

#include <string>

namespace zv {
class World;
}
namespace zv::scenes {
struct GameSettings;
}

namespace zv::app {

class DataFolder {
public:
    DataFolder() = default;
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    /// Takes `asked` (or the user's data folder when empty), created if missing, and locks it.
    /// Returns false with `error` set when it is not a folder or another game holds its lock
    /// ("another Zelvora is using DIR"); nothing in it is touched but the lock file then.
    bool open(const std::string& asked, std::string& error);
    /// The folder (set by `open`, also when it failed).
    const std::string& path() const { return path_; }
    /// Reads settings.ini into `settings`; on failure `error` names the file once.
    bool loadSettings(scenes::GameSettings& settings, std::string& error) const;
    /// Gives `world` its store, prefs.dat in the folder, logging to the world's log.
    void openStore(World& world) const;

private:
    std::string path_;
    int lockFd_ = -1;
};

} // namespace zv::app
