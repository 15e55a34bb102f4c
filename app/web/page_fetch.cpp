#include "app/web/page_fetch.h"

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <cstring>
#include <memory>
#include <vector>

namespace zv::app {
namespace {

constexpr uint64_t kMaxAnswerBytes = 16u << 20;
constexpr unsigned kTimeoutMs = 10000;

/// What one fetch carries to its callbacks: the body it sends (the browser reads it during the
/// call) and where the answer goes.
struct Pending {
    std::string body;
    std::string headerStore; ///< the header names and values, each ending in a NUL
    std::vector<const char*> headers;
    std::function<void(int status, std::string body, std::string error)> done;
};

void finished(emscripten_fetch_t* fetch) {
    std::unique_ptr<Pending> p(static_cast<Pending*>(fetch->userData));
    int status = fetch->status;
    std::string body, error;
    if (status == 0) {
        error = std::string("no answer (") + (fetch->statusText[0] ? fetch->statusText : "the request failed") + ")";
    } else if (fetch->numBytes > kMaxAnswerBytes) {
        status = 0;
        error = "the answer is over 16 MiB";
    } else {
        body.assign(fetch->data, size_t(fetch->numBytes));
    }
    emscripten_fetch_close(fetch);
    p->done(status, std::move(body), std::move(error));
}

void start(const char* method, const std::string& url, std::unique_ptr<Pending> p) {
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, method);
    // Straight to the network: without REPLACE each request first looks for a copy of its own in
    // an IndexedDB store of emscripten's, and a miss there leaves its "Not Found" on the request
    // as the status text of a request that then never reached the service.
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.timeoutMSecs = kTimeoutMs;
    attr.onsuccess = finished;
    attr.onerror = finished; // a status of 4xx or 5xx is an answer too; 0 is none
    if (!p->headers.empty()) {
        p->headers.push_back(nullptr);
        attr.requestHeaders = p->headers.data();
    }
    if (!p->body.empty()) {
        attr.requestData = p->body.data();
        attr.requestDataSize = p->body.size();
    }
    attr.userData = p.release();
    emscripten_fetch(&attr, url.c_str());
}

} // namespace

std::string pageOrigin() {
    const char* origin = emscripten_run_script_string("location.origin");
    return origin ? origin : "";
}

void fetchGet(const std::string& url, std::function<void(HttpResponse)> done) {
    auto p = std::make_unique<Pending>();
    p->done = [done = std::move(done)](int status, std::string body, std::string error) {
        HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        r.error = std::move(error);
        done(std::move(r));
    };
    start("GET", url, std::move(p));
}

AsyncBackendTransport fetchBackendTransport(std::string address) {
    return [address = std::move(address)](const BackendExchange& x,
                                          std::function<void(const BackendAnswer&)> done) {
        auto p = std::make_unique<Pending>();
        p->body = x.body;
        // The header values live in one string, each one ending in a NUL, so that the pointers
        // into it stay put.
        const std::string pairs[] = {"Content-Type", "application/json", "Authorization", "Bearer " + x.ticket};
        const size_t count = x.ticket.empty() ? 2 : 4;
        std::vector<size_t> at;
        for (size_t i = 0; i < count; ++i) {
            at.push_back(p->headerStore.size());
            p->headerStore += pairs[i];
            p->headerStore += '\0';
        }
        for (size_t offset : at) p->headers.push_back(p->headerStore.data() + offset);
        p->done = [done = std::move(done)](int status, std::string body, std::string error) {
            done(BackendAnswer{status, std::move(body), std::move(error)});
        };
        start("POST", address + x.path, std::move(p));
    };
}

} // namespace zv::app
