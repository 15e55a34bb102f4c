#pragma once
// Where the game keeps its files on this machine.

#include <string>

namespace zv {

/// The user's data folder for the game: $ZELVORA_DATA_DIR when set, else $XDG_DATA_HOME/zelvora,
/// else ~/.local/share/zelvora. The folder is created if missing.
std::string defaultDataDir();

/// A new, empty folder in the system's temporary folder, named "<prefix>-" and six random
/// characters, for tests and benchmarks. Aborts when none can be made; the caller removes it.
std::string makeTempDir(const std::string& prefix);

} // namespace zv
