#pragma once
// Where the game keeps its files on this machine.

#include <string>

namespace zv {

/// The user's data folder for the game: $ZELVORA_DATA_DIR when set, else $XDG_DATA_HOME/zelvora,
/// else ~/.local/share/zelvora. The folder is created if missing.
std::string defaultDataDir();

} // namespace zv
