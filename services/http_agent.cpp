/*
 * Runs blocking HTTP exchanges over libcurl, each with a session of its own from a pool guarded by
 * one mutex. An exchange checks the address, takes a session, sets up its transfer, then
 * alternates between driving it and waiting on its sockets. The session's callbacks gather the
 * body and stop an oversized answer, and the outcome becomes either a status with a body or an
 * error text. Cancelling sets a flag the loop reads and wakes the sessions listed as busy, so a
 * session must be listed before its transfer starts and unlisted before it is destroyed.
 */
#include "services/http_agent.h"

#include <curl/curl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zv {

namespace {

/// Header lines of one answer beyond this are refused, as a body over the cap is.
constexpr size_t largestHeaders = 64u << 10;
/// Connecting gives up sooner than the whole exchange: an address that swallows packets is told
/// apart from a slow service.
constexpr long connectMillis = 3000;
/// How long one wait for the sockets lasts at most; a cancel wakes it at once anyway.
constexpr int pollMillis = 100;

// A function-local static is initialised once even when several threads construct agents together,
// so libcurl's global setup runs before any handle exists.
void initialiseCurlOnce() {
    static const bool done = [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            std::fputs("zelvora: the HTTP library could not start\n", stderr);
            std::abort();
        }
        return true;
    }();
    (void)done;
}

/// "scheme://host[:port]" of `url`, for messages.
std::string originOf(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    return url.substr(0, url.find('/', scheme + 3));
}

// Whole mebibytes read as MiB, the rest as KiB rounded down: 1048576 gives "1 MiB", 65536 gives
// "64 KiB".
std::string sizeText(size_t bytes) {
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                   : std::to_string(bytes >> 10) + " KiB";
}

std::string secondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

} // namespace

/// A connection cache (a multi handle) with its one transfer handle, used by one exchange at a
/// time; an open connection in it serves the next exchange to the same service.
struct HttpAgent::Session {
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    // What the running exchange has received so far.
    std::string body;
    size_t headerBytes = 0;
    size_t largest = 0;
    bool tooLarge = false, headersTooLarge = false;
    char curlError[CURL_ERROR_SIZE] = {};

    Session() {
        if (!multi || !easy) {
            std::fputs("zelvora: the HTTP library is out of memory\n", stderr);
            std::abort();
        }
    }
    ~Session() {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi); // closes its connections
    }

    static size_t onBody(char* data, size_t, size_t length, void* self) {
        Session& s = *static_cast<Session*>(self);
        // Exactly the cap is still accepted. With a cap of 1048576 and 1040000 bytes held, a piece
        // of 16384 would make 1056384, so it is refused before being stored.
        if (s.body.size() + length > s.largest) {
            s.tooLarge = true;
            return 0; // ends the transfer
        }
        s.body.append(data, length);
        return length;
    }
    static size_t onHeader(char*, size_t, size_t length, void* self) {
        Session& s = *static_cast<Session*>(self);
        // Adds up over all header lines of the exchange, so many short lines reach the limit just
        // as one long line does.
        s.headerBytes += length;
        if (s.headerBytes > largestHeaders) {
            s.headersTooLarge = true;
            return 0;
        }
        return length;
    }
};

HttpAgent::HttpAgent(double deadlineSeconds, size_t largestAnswer)
    : deadlineSeconds_(deadlineSeconds), largestAnswer_(largestAnswer) {
    initialiseCurlOnce();
}

// Defined here because destroying the owned sessions needs the complete Session type, which the
// header only declares.
HttpAgent::~HttpAgent() = default;

std::unique_ptr<HttpAgent::Session> HttpAgent::takeSession() {
    std::lock_guard lock(mutex_);
    std::unique_ptr<Session> s;
    if (!idle_.empty()) {
        // The session returned last goes out first; a new one is made only when none is idle, so
        // the pool grows no larger than the most exchanges that ran at once.
        s = std::move(idle_.back());
        idle_.pop_back();
    } else {
        s = std::make_unique<Session>();
    }
    busy_.push_back(s.get());
    return s;
}

void HttpAgent::giveBack(std::unique_ptr<Session> session) {
    std::lock_guard lock(mutex_);
    // Unlisted under the lock before the session can be destroyed, so cancel never wakes a freed
    // handle.
    std::erase(busy_, session.get());
    if (!cancelled_) idle_.push_back(std::move(session)); // else its connections close here
}

void HttpAgent::cancel() {
    std::lock_guard lock(mutex_);
    // Set before the wake-ups, so a woken exchange finds it true. Nothing resets it: a cancelled
    // agent stays cancelled.
    cancelled_ = true;
    for (Session* s : busy_) curl_multi_wakeup(s->multi);
    idle_.clear();
}

HttpResponse HttpAgent::exchange(const HttpRequest& request) {
    HttpResponse r;
    const std::string origin = originOf(request.url);
    if (!request.url.starts_with("http://") && !request.url.starts_with("https://")) {
        r.error = "only http:// and https:// addresses are supported, not " + origin;
        return r;
    }
    if (origin.ends_with("://")) {
        r.error = "no host in " + request.url;
        return r;
    }
    if (cancelled_) {
        r.error = "cancelled: the game is closing";
        return r;
    }
    std::unique_ptr<Session> session = takeSession();
    Session& s = *session;
    s.body.clear();
    s.headerBytes = 0;
    s.largest = largestAnswer_;
    s.tooLarge = s.headersTooLarge = false;
    s.curlError[0] = '\0';

    CURL* e = s.easy;
    curl_easy_reset(e); // keeps the connections and the name cache
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which would be unsafe with exchanges on
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(std::lround(deadlineSeconds_ * 1000)));
    // The connect limit never exceeds the deadline: 10 s gives 3000 ms, 2.5 s gives 2500 ms.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min(connectMillis, long(std::lround(deadlineSeconds_ * 1000))));
    // Refuses at once an answer that announces too large a length; onBody catches those that
    // announce none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(largestAnswer_));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Session::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Session::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.curlError);
    curl_slist* headers = nullptr;
    for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());
    if (request.post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so the request must outlive the transfer;
        // the explicit size lets a body contain zero bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        headers = curl_slist_append(headers, "Expect:"); // no wait for a "100 Continue"
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);

    curl_multi_add_handle(s.multi, e);
    CURLcode result = CURLE_OK;
    bool finished = false, cancelled = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(s.multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            finished = true;
        }
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(s.multi, &left))
            if (m->msg == CURLMSG_DONE && m->easy_handle == e) {
                result = m->data.result;
                finished = true;
            }
        if (finished) break;
        // Tested after the finished messages, so an answer already complete is still delivered. It
        // also catches a cancel that came between the first check and taking the session.
        if (cancelled_) {
            cancelled = true;
            break;
        }
        curl_multi_poll(s.multi, nullptr, 0, pollMillis, nullptr);
    }
    long status = 0;
    if (finished && result == CURLE_OK) curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(s.multi, e); // an unfinished transfer's connection is closed
    // The kept handle must not point at the list once it is freed.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    if (cancelled) {
        r.error = "cancelled: the game is closing";
    } else if (s.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        r.error = "the answer from " + origin + " is larger than " + sizeText(largestAnswer_);
    } else if (s.headersTooLarge) {
        r.error = "the answer's headers from " + origin + " are larger than " + sizeText(largestHeaders);
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        r.error = "no whole answer from " + origin + " within " + secondsText(deadlineSeconds_);
    } else if (result != CURLE_OK) {
        r.error = "no HTTP answer from " + origin + ": " +
                  (s.curlError[0] ? std::string(s.curlError) : std::string(curl_easy_strerror(result)));
    } else {
        // Any HTTP status counts as an answer: a 404 arrives here with its body and no error, and
        // redirects are not followed.
        r.status = int(status);
        r.body = std::move(s.body);
    }
    s.body = std::string(); // an answer's memory is not kept with the connection
    giveBack(std::move(session));
    return r;
}

} // namespace zv
