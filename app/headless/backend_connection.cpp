#include "app/headless/backend_connection.h"

#include "scenes/game_settings.h"
#include "server/service/backend_service.h"
#include "services/backend_client.h"
#include "services/private_files.h"
#include "services/device.h"

#include <filesystem>
#include <stdexcept>

namespace zv::app {

namespace {
/// One player's service needs few threads; the machine's cores belong to the game.
constexpr int embeddedThreads = 4;
constexpr int embeddedIoThreads = 1;
constexpr int embeddedHashWorkers = 1;
} // namespace

BackendConnection::BackendConnection() = default;
BackendConnection::~BackendConnection() = default;

bool BackendConnection::open(const std::string& address, const scenes::GameSettings& settings,
                             const std::string& dataDir, std::string& error, uint64_t keySeed) {
    address_ = !address.empty() ? address : settings.backendUrl;
    if (!dataDir.empty()) deviceTokenFile_ = (std::filesystem::path(dataDir) / "device-tokens").string();
    if (!address_.empty()) return true;
    server::ServiceOptions options;
    options.listenAddress = "127.0.0.1";
    options.port = 0;
    options.databasePath = (std::filesystem::path(dataDir) / "backend.db").string();
    // The database holds the device's credentials: made the player's alone before the service opens
    // it (its journals take its mode).
    keepPrivate(options.databasePath, true);
    options.titleIds = {settings.backendTitleId, settings.recoveryTitleId};
    options.threads = embeddedThreads;
    options.ioThreads = embeddedIoThreads;
    options.hashWorkers = embeddedHashWorkers;
    options.logSink = [](std::string_view) {}; // the game's own service keeps quiet
    options.runKeyDraws = keySeed;
    // It re-plays the runs it is sent with the game itself, which is at hand wherever it runs.
    std::error_code ignored;
    options.replayer = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
    try {
        auto service = std::make_shared<server::BackendService>();
        int port = service->start(options);
        service_ = std::move(service);
        address_ = "http://127.0.0.1:" + std::to_string(port);
        return true;
    } catch (const std::exception& e) {
        error = std::string("the game's own backend service could not start: ") + e.what();
        return false;
    }
}

void BackendConnection::attach(HeadlessDevice& device) const {
    device.backendClient = std::make_shared<BackendClient>(address_, device.postToMainThread);
    if (!deviceTokenFile_.empty()) device.backendClient->keepDeviceTokensIn(deviceTokenFile_);
}

} // namespace zv::app
