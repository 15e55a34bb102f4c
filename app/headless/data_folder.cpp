#include "app/headless/data_folder.h"

#include "platform/paths.h"
#include "platform/world.h"

#include <filesystem>
#include <memory>

namespace zv::app {

bool prepareDataDir(const std::string& asked, std::string& dataDir) {
    dataDir = asked.empty() ? defaultDataDir() : asked;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    return std::filesystem::is_directory(dataDir, ec);
}

bool loadDataDirSettings(const std::string& dataDir, Settings& settings, std::string& error) {
    const std::string path = (std::filesystem::path(dataDir) / "settings.ini").string();
    if (settings.load(path, &error)) return true;
    error = path + ": " + error;
    return false;
}

void openDataDirStore(World& world, const std::string& dataDir) {
    world.replacePrefs(
        std::make_shared<Preferences>((std::filesystem::path(dataDir) / "prefs.dat").string(), &world.log()));
}

} // namespace zv::app
