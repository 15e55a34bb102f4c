#pragma once
// The folders both front ends keep a player's files in (platform/paths.h): the data folder with
// the store and the device identifier, settings.ini, the cache. One game at a time uses a data
// folder: `DataFolder` holds a lock on it for as long as it lives (the process's life in the front
// ends).

#include "platform/paths.h"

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

    /// Takes `asked` (or the user's folders when empty), the data folder created if missing, and
    /// locks it. Returns false with `error` set when it is not a folder or another game holds its
    /// lock ("another Zelvora is using DIR"); nothing in it is touched but the lock file then.
    bool open(const std::string& asked, std::string& error);
    /// The data folder (set by `open`, also when it failed).
    const std::string& path() const { return folders_.data; }
    /// The cache folder, made when first used.
    const std::string& cacheDir() const { return folders_.cache; }
    /// The settings.ini read: the data folder's when there is one, else the config folder's.
    std::string settingsPath() const;
    /// When the data folder's settings.ini hides the config folder's, a line that says so.
    std::string settingsNote() const;
    /// Reads settings.ini into `settings`; on failure `error` names the file once.
    bool loadSettings(scenes::GameSettings& settings, std::string& error) const;
    /// Gives `world` its store, prefs.dat in the folder, logging to the world's log.
    void openStore(World& world) const;

private:
    UserFolders folders_;
    int lockFd_ = -1;
};

} // namespace zv::app
