#pragma once
// Device and application services as the engine sees them: clock, screen, folders, links, quitting,
// identity, network, the game backend and the ad network. The engine declares them here; the
// services/ folder implements them and whoever composes the program hands one to the world.
// HTTP answers arrive later on the main thread (see `World::post`), and so do the game backend
// client's.

#include "platform/math.h"

#include <cstdint>
#include <functional>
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

/// Hands a task to the main thread; safe to call from any thread.
using MainThreadPoster = std::function<void(std::function<void()>)>;

/// One answer from outside as it reached the game: the game backend's answer to a request, or
/// the answer to an HTTP GET. A recording of a run keeps them with the frame they came in, so
/// that a replay needs no service and plays the same whatever service there is, or none.
struct ServiceAnswer {
    enum class Kind : uint8_t { Backend = 0, HttpGet = 1 };
    Kind kind = Kind::Backend;
    uint32_t request = 0;  ///< the request's place among those of its kind the device made, from 0
                           ///< (a recording that begins mid-session counts from its own start)
    std::string operation; ///< the backend request's name, as the client calls it; empty for a GET
    int status = 0;        ///< the HTTP status; 0 when no answer came
    std::string body;      ///< as it came, but for a login's session ticket, which is left out
    std::string error;     ///< why no answer came, when status is 0
};

/// Told of every answer from outside on the main thread, just before the game's handler runs.
using AnswerObserver = std::function<void(const ServiceAnswer&)>;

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
    /// Whether the application can end itself (a web page cannot close its tab): menus leave
    /// their Quit out where it cannot.
    virtual bool canQuit() const { return true; }
    /// Whether keys or a pad can be bound here (not on a touch-only phone without a keyboard).
    virtual bool hasKeys() const { return true; }
    /// Whether `vibrate` is felt on this device.
    virtual bool canVibrate() const { return false; }
    /// A short buzz of `milliseconds`, where the device can; nothing elsewhere.
    virtual void vibrate(int /*milliseconds*/) {}
    /// The device's identifier: made once per install and kept.
    virtual std::string uniqueId() = 0;
    /// Whether the network is reachable at all.
    virtual bool internetReachable() const = 0;
    /// Sends an HTTP GET; `done` runs later on the main thread with the answer.
    virtual void httpGet(const std::string& url, std::function<void(HttpResponse)> done) = 0;
    /// The game backend client (its requests are declared with it, under services/).
    virtual BackendClient& backend() = 0;
    /// The ad network client; it outlasts scenes.
    virtual AdNetwork& ads() = 0;
    /// Where answers from other threads go; the world sets its own mailbox when it is made.
    virtual void setMainThreadPoster(MainThreadPoster /*post*/) {}

    /// Tells `observer` of every answer from outside from now on (empty: nobody).
    virtual void observeAnswers(AnswerObserver /*observer*/) {}
    /// Sends nothing from now on: every request (backend or GET) waits for the answer that
    /// `answer` hands it. A replay does this before its first scene loads.
    virtual void holdRequests() {}
    /// Hands a held request its answer (a recorded one), to reach the game at the start of the
    /// next frame. False, with `why`, when no such request waits.
    virtual bool answer(const ServiceAnswer& /*answer*/, std::string& why) {
        why = "this device does not take recorded answers";
        return false;
    }
};

} // namespace zv
