#pragma once
// Where a front end's backend client goes: the address the settings (or --backend) name, or,
// when none is set, the game's own service, started on a loopback port with its database in the
// data folder. The service stops when the connection goes.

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
    /// game then plays offline.
    bool open(const std::string& address, const scenes::GameSettings& settings, const std::string& dataDir,
              std::string& error);
    /// Gives `device` a backend client of this address, answering on its main thread.
    void attach(HeadlessDevice& device) const;

private:
    std::string address_;
    std::unique_ptr<server::BackendService> service_;
};

} // namespace zv::app
