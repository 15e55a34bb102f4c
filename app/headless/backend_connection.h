#pragma once
// Where a front end's backend client goes: the address the settings (or --backend) name, or,
// when none is set, the game's own service, started on a loopback port with its database in the
// data folder. The service stops when the connection goes.
//
// The web build and the re-player (backend_connection_offline.cpp) have neither: their runner has
// no service of its own and no HTTP client, so it plays offline, and an address it is given is
// refused out loud.

#include <cstdint>
#include <memory>
#include <string>

namespace zv {
class HeadlessDevice;
} // namespace zv

namespace zv::scenes {
struct GameSettings;
}

namespace zv::server {
class BackendService;
}

namespace zv::app {

class BackendConnection {
public:
    BackendConnection();
    ~BackendConnection();
    BackendConnection(const BackendConnection&) = delete;
    BackendConnection& operator=(const BackendConnection&) = delete;

    /// Uses `address`, else `settings.backendUrl`, else starts the game's own service over
    /// `dataDir`/backend.db. Returns false with `error` set when that service cannot start; the
    /// game then plays offline. With `keySeed`, the game's own service draws the seeds of its run
    /// keys from it: a headless run then plays the same under the same seed.
    bool open(const std::string& address, const scenes::GameSettings& settings, const std::string& dataDir,
              std::string& error, uint64_t keySeed = 0);
    /// Gives `device` a backend client of this address, answering on its main thread.
    void attach(HeadlessDevice& device) const;

private:
    std::string address_;
    std::string deviceTokenFile_; ///< where the client keeps its device tokens; "": nowhere
    std::shared_ptr<server::BackendService> service_; ///< shared: the web build never completes the type
};

} // namespace zv::app
