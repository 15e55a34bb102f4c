#pragma once
// HTTP exchanges of the game's services: the backend client's requests and the device's GETs.
//
// However slowly the other side answers, an exchange ends by its deadline (10 s for the whole of
// it: connecting, sending and every byte of the answer); an answer larger than 1 MiB is refused
// as it comes in, never held whole; connections stay open between exchanges and are used again.
// `cancel()` ends every exchange on its way at once, and every later one before it starts: a game
// that quits never waits for the network.

#include "platform/device.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zv {

/// One request: a GET, or a POST when `post` is set.
struct HttpRequest {
    std::string url; ///< "http://host[:port]/path" or "https://..."
    bool post = false;
    std::string body;                 ///< the POST's body
    std::vector<std::string> headers; ///< extra header lines, "Name: value"
};

class HttpAgent {
public:
    /// Whole-exchange deadline and answer cap of the game's requests.
    static constexpr double defaultDeadlineSeconds = 10;
    static constexpr size_t defaultLargestAnswer = size_t(1) << 20;

    explicit HttpAgent(double deadlineSeconds = defaultDeadlineSeconds,
                       size_t largestAnswer = defaultLargestAnswer);
    /// Closes the kept connections. Whoever exchanges through the agent shares it, so no
    /// exchange is on its way by then.
    ~HttpAgent();
    HttpAgent(const HttpAgent&) = delete;
    HttpAgent& operator=(const HttpAgent&) = delete;

    /// Carries out `request`, blocking the calling thread until the answer is in or the exchange
    /// failed (status 0 and `error` saying why). Safe to call from several threads at once: each
    /// exchange takes a connection cache of its own, kept for the next one.
    HttpResponse exchange(const HttpRequest& request);
    /// Ends every exchange on its way within a few milliseconds, and fails every later one.
    void cancel();

private:
    struct Session;
    std::unique_ptr<Session> takeSession();
    void giveBack(std::unique_ptr<Session> session);

    const double deadlineSeconds_;
    const size_t largestAnswer_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Session>> idle_; ///< sessions with live connections, waiting
    std::vector<Session*> busy_;                 ///< sessions inside an exchange, to wake on cancel
};

} // namespace zv
