#pragma once
// The device of headless runs and tests, `HeadlessDevice`; the window front end derives from it
// and fills in the screen and the browser.

#include "platform/device.h"
#include "services/ad_network.h"
#include "services/http_agent.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zv {

class BackendClient;

/// Device services for headless runs and tests: a settable clock, a fixed screen size, folders
/// under the run's data folder, links recorded instead of opened.
class HeadlessDevice : public Device {
public:
    /// `dataDir` holds the device identifier file; `cacheDir` is the cache folder (empty: the
    /// data folder's "cache").
    explicit HeadlessDevice(std::string dataDir, std::string cacheDir = {});
    /// Cancels the HTTP GETs on their way (they end at once, their answers dropped).
    ~HeadlessDevice() override;

    LocalDateTime now() const override;
    Vec2 screenSize() const override { return screen; }
    std::string cacheDir() const override;
    void openUrl(const std::string& url) override { openedUrls.push_back(url); }
    void quit() override { quit_ = true; }
    bool quitRequested() const override { return quit_; }
    bool canQuit() const override { return quitAllowed; }
    bool hasKeys() const override { return keys; }
    bool canVibrate() const override { return vibrates; }
    void vibrate(int milliseconds) override {
        if (vibrates) vibrations.push_back(milliseconds);
    }
    std::string uniqueId() override;
    bool internetReachable() const override { return reachable; }
    /// A GET of `url` on a worker thread, through the device's agent (10 s in all, at most 1 MiB).
    void httpGet(const std::string& url, std::function<void(HttpResponse)> done) override;
    /// `backendClient`, or an offline client (every request fails) when none was given.
    BackendClient& backend() override;
    /// Blocks until every HTTP GET and backend request sent so far has been answered and its
    /// answer handed to the main thread. Headless runs call it between frames to stay
    /// deterministic; the game's frames never do.
    void waitForAnswers();
    LocalAdNetwork& ads() override { return *ads_; }
    void setMainThreadPoster(MainThreadPoster post) override { postToMainThread = std::move(post); }
    /// Tells `observer` of the GETs' answers and of the backend client's (see `ServiceAnswer`).
    void observeAnswers(AnswerObserver observer) override;
    /// Holds the GETs and the backend client's requests (made offline when none was given).
    void holdRequests() override;
    bool answer(const ServiceAnswer& answer, std::string& why) override;
    /// The GETs and the backend requests made so far: where the numbers of the next ones start.
    struct RequestsMade {
        uint32_t gets = 0;
        uint32_t backend = 0;
    };
    RequestsMade requestsMade();

    /// When set, `now()` answers with it (tests inject a clock).
    std::function<LocalDateTime()> clock;
    Vec2 screen{360, 640};
    /// Whether the network is reachable; headless runs switch it off with --offline.
    bool reachable = true;
    /// What the device offers (a page answers for its browser): quitting, keys, a vibrator.
    bool quitAllowed = true;
    bool keys = true;
    bool vibrates = false;
    /// Every buzz asked of a device that vibrates, in milliseconds.
    std::vector<int> vibrations;
    std::vector<std::string> openedUrls;
    /// Where HTTP answers are handed to the main thread; the world sets it.
    MainThreadPoster postToMainThread;
    /// The backend the front end set up; made with `postToMainThread` of the world it serves.
    std::shared_ptr<BackendClient> backendClient;

protected:
    /// Sends a GET of `url` that is neither held nor refused for want of a network; `answered`
    /// gets its answer, on any thread. Here a worker thread through the device's agent; a web
    /// page sends it through the browser.
    virtual void sendGet(const std::string& url, std::function<void(HttpResponse)> answered);

    std::string dataDir_;
    std::string cacheDir_;
    bool quit_ = false;
    std::unique_ptr<LocalAdNetwork> ads_;

private:
    struct GetsInFlight;
    std::shared_ptr<GetsInFlight> gets_;
    std::shared_ptr<HttpAgent> http_; ///< keeps connections between GETs
    // Main thread only:
    uint32_t getsMade_ = 0; ///< the next GET's number
    bool holding_ = false;
    std::vector<std::pair<uint32_t, std::function<void(HttpResponse)>>> heldGets_;
    std::shared_ptr<AnswerObserver> observer_ = std::make_shared<AnswerObserver>();
};

/// Blocking HTTP/1.1 GET of an "http://host[:port]/path" (or https://) address on a connection of
/// its own. The whole exchange must be over within `timeoutSeconds`; an answer over 1 MiB is
/// refused.
HttpResponse httpGetBlocking(const std::string& url, double timeoutSeconds = 10);

} // namespace zv
