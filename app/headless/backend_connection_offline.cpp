#include "app/headless/backend_connection.h"

#include "app/headless/json.h"
#include "scenes/game_settings.h"
#include "services/backend_client.h"
#include "services/device.h"

namespace zv::app {

BackendConnection::BackendConnection() = default;
BackendConnection::~BackendConnection() = default;

bool BackendConnection::open(const std::string& address, const scenes::GameSettings& settings, const std::string&,
                             std::string& error, uint64_t) {
    const std::string& named = !address.empty() ? address : settings.backendUrl;
    if (named.empty()) return true; // no service of its own: every request fails, as offline
    error = "this build cannot reach the backend " + excerpt(named) + " (it has no HTTP client)";
    return false;
}

void BackendConnection::attach(HeadlessDevice& device) const {
    device.backendClient = std::make_shared<BackendClient>(address_, device.postToMainThread);
}

} // namespace zv::app
