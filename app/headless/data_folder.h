#pragma once
// The folder both front ends keep a player's files in: the store, the device identifier, the
// cache and settings.ini.

#include <string>

namespace zv {
struct Settings;
class World;
} // namespace zv

namespace zv::app {

/// `asked`, or the user's data folder when that is empty, created if missing. Returns false
/// when the result is not a folder (the caller decides whether that ends the run).
bool prepareDataDir(const std::string& asked, std::string& dataDir);
/// Reads `dataDir`/settings.ini into `settings`; on failure `error` reads "<path>: <why>".
bool loadDataDirSettings(const std::string& dataDir, Settings& settings, std::string& error);
/// Gives `world` its store, `dataDir`/prefs.dat, logging to the world's log.
void openDataDirStore(World& world, const std::string& dataDir);

} // namespace zv::app
