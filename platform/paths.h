#pragma once
// Where the game keeps its files on this machine.

#include <string>

namespace zv {

/// The folders a player's files go in.
struct UserFolders {
    std::string data;   ///< the store, the device identifier, replays, the game's own service database
    std::string config; ///< settings.ini (read from `data` instead when there is one there)
    std::string cache;  ///< files the game can make again: the picture a share sends
};

/// The player's folders: $XDG_DATA_HOME/zelvora, $XDG_CONFIG_HOME/zelvora and $XDG_CACHE_HOME/zelvora
/// (each XDG variable defaulting to ~/.local/share, ~/.config and ~/.cache). A folder `chosen` by
/// the player (--data-dir), else $ZELVORA_DATA_DIR, holds everything instead: settings.ini in it,
/// the cache in its "cache" folder. Nothing is created.
UserFolders userFolders(const std::string& chosen = {});

/// A new, empty folder in the system's temporary folder, named "<prefix>-" and six random
/// characters, for tests and benchmarks. Aborts when none can be made; the caller removes it.
std::string makeTempDir(const std::string& prefix);

} // namespace zv
