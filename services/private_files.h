#pragma once
// The player's own files: the device's identifier (the bearer credential of the device login), its
// device tokens, the store, the game's own service's database. Only the player may read them: they
// are made 0600, and the data folder the game makes for them 0700.

#include <string>

namespace zv {

/// Replaces `file` with `text` through "FILE.tmp", both 0600. False when the disk refused; `file`
/// is as it was then.
bool writePrivateFile(const std::string& file, const std::string& text);
/// Makes `file` 0600: created empty when missing (with `create`), and one an older game left
/// readable by others closed. False when it is missing (and not created) or cannot be changed.
bool keepPrivate(const std::string& file, bool create);
/// Makes the folder `dir` with its parents when it is missing, `dir` itself 0700; a folder that is
/// there already keeps its permissions. False when `dir` is not a folder afterwards.
bool makePrivateFolder(const std::string& dir);

} // namespace zv
