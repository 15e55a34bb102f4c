#pragma once
// Device and application services: clock, screen, folders, links, quitting, identity, network,
// and the ad network client.
// Headless runs and tests use `HeadlessDevice`; the window front end fills in the screen and the
// browser. HTTP answers arrive later on the main thread (see `World::post`), and so do the game
// backend client's.

#include "platform/math.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zv {

class BackendClient;
class AdNetwork;

/// A local calendar date and time.
struct LocalDateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    /// The default text form, "M/D/YYYY h:mm:ss AM" (month and day without leading zeros).
    std::string toString() const;
};

/// The answer to an HTTP GET.
struct HttpResponse {
    int status = 0; ///< 0 when no answer came (no network, refused, timed out)
    std::string body;
    std::string error; ///< set when status is 0
};

class Device {
public:
    virtual ~Device() = default;
    /// The local date and time now.
    virtual LocalDateTime now() const = 0;
    /// The screen (or window) size in pixels.
    virtual Vec2 screenSize() const = 0;
    /// A folder for temporary files of this install; created on first use.
    virtual std::string cacheDir() const = 0;
    /// Asks the system to open a web address.
    virtual void openUrl(const std::string& url) = 0;
    /// Asks the application to end after this frame.
    virtual void quit() = 0;
    virtual bool quitRequested() const = 0;
    /// Asks the front end to play the run just ended again, after this frame. Only the window
    /// can; elsewhere the request is only noted.
    virtual void replayLastRun() {}
    /// The device's identifier: made once per install and kept.
    virtual std::string uniqueId() = 0;
    /// Whether the network is reachable at all.
    virtual bool internetReachable() const = 0;
    /// Sends an HTTP GET; `done` runs later on the main thread with the answer.
    virtual void httpGet(const std::string& url, std::function<void(HttpResponse)> done) = 0;
    /// The game backend client.
    virtual BackendClient& backend() = 0;
    /// The ad network client; it outlasts scenes.
    virtual AdNetwork& ads() = 0;
};

/// Device services for headless runs and tests: a settable clock, a fixed screen size, folders
/// under the run's data folder, links recorded instead of opened.
class HeadlessDevice : public Device {
public:
    /// `dataDir` holds the device identifier file and the cache folder.
    explicit HeadlessDevice(std::string dataDir);
    ~HeadlessDevice() override;

    LocalDateTime now() const override;
    Vec2 screenSize() const override { return screen; }
    std::string cacheDir() const override;
    void openUrl(const std::string& url) override { openedUrls.push_back(url); }
    void quit() override { quit_ = true; }
    bool quitRequested() const override { return quit_; }
    void replayLastRun() override { replayRequested = true; }
    std::string uniqueId() override;
    bool internetReachable() const override { return reachable; }
    void httpGet(const std::string& url, std::function<void(HttpResponse)> done) override;
    /// `backendClient`, or an offline client (every request fails) when none was given.
    BackendClient& backend() override;
    /// Blocks until every HTTP GET and backend request sent so far has been answered and its
    /// answer handed to the main thread. Headless runs call it between frames to stay
    /// deterministic; the game's frames never do.
    void waitForAnswers();
    AdNetwork& ads() override { return *ads_; }

    /// When set, `now()` answers with it (tests inject a clock).
    std::function<LocalDateTime()> clock;
    Vec2 screen{360, 640};
    /// Set by `replayLastRun`; the window takes it back when it starts the replay.
    bool replayRequested = false;
    /// Whether the network is reachable; headless runs switch it off with --offline.
    bool reachable = true;
    std::vector<std::string> openedUrls;
    /// Where HTTP answers are handed to the main thread; the world sets it.
    std::function<void(std::function<void()>)> postToMainThread;
    /// The backend the front end set up; made with `postToMainThread` of the world it serves.
    std::shared_ptr<BackendClient> backendClient;

protected:
    std::string dataDir_;
    bool quit_ = false;
    std::unique_ptr<AdNetwork> ads_;

private:
    struct GetsInFlight;
    std::shared_ptr<GetsInFlight> gets_;
};

/// Blocking HTTP/1.1 GET of an "http://host[:port]/path" address (no TLS); used by the devices on
/// a worker thread. Times out after `timeoutSeconds`.
HttpResponse httpGetBlocking(const std::string& url, double timeoutSeconds = 10);

} // namespace zv
