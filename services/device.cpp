#include "services/device.h"

#include "platform/compat.h"
#include "services/backend_client.h"
#include "services/private_files.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

namespace zv {

/// HTTP GETs whose answers have not been handed over yet.
struct HeadlessDevice::GetsInFlight {
    std::mutex mutex;
    std::condition_variable done;
    // Guarded by `mutex`; a worker lowers it only after posting its answer, so at 0 no GET has a
    // post still to come.
    int count = 0;
};

HeadlessDevice::HeadlessDevice(std::string dataDir, std::string cacheDir)
    : dataDir_(std::move(dataDir)), cacheDir_(std::move(cacheDir)), ads_(std::make_unique<LocalAdNetwork>()),
      gets_(std::make_shared<GetsInFlight>()), http_(std::make_shared<HttpAgent>()) {}

HeadlessDevice::~HeadlessDevice() {
    // The GETs on their way end at once; their answers are dropped.
    http_->cancel();
    std::unique_lock lock(gets_->mutex);
    gets_->done.wait(lock, [this] { return gets_->count == 0; });
}

LocalDateTime HeadlessDevice::now() const {
    if (clock) return clock();
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // `tm` counts years from 1900 and months from 0: a `tm_year` of 124 and a `tm_mon` of 0 give
    // January 2024.
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string HeadlessDevice::cacheDir() const {
    std::filesystem::path dir = !cacheDir_.empty() ? std::filesystem::path(cacheDir_)
                                : dataDir_.empty() ? std::filesystem::temp_directory_path() / "zelvora-cache"
                                                   : std::filesystem::path(dataDir_) / "cache";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

std::string HeadlessDevice::uniqueId() {
    if (dataDir_.empty()) return "memory-device"; // nowhere to keep one: every run is the same device
    std::filesystem::path file = std::filesystem::path(dataDir_) / "device-id";
    {
        std::ifstream in(file);
        std::string id;
        if (in >> id && id.size() == 32) return id;
    }
    std::random_device rd;
    char buf[33];
    for (int i = 0; i < 32; i += 8) std::snprintf(buf + i, 9, "%08x", unsigned(rd()));
    std::string id(buf, 32);
    makePrivateFolder(dataDir_);
    writePrivateFile(file.string(), id + "\n");
    return id;
}

namespace {
/// The task that tells `observer` of GET number `request`'s answer, then hands it to `done`.
std::function<void()> toldGetAnswer(std::shared_ptr<AnswerObserver> observer, uint32_t request,
                                    std::function<void(HttpResponse)> done, HttpResponse r) {
    return [observer = std::move(observer), request, done = std::move(done), r = std::move(r)]() mutable {
        // Read when the task runs, so an observer set while a GET is on its way still hears its
        // answer. It must come before `done`, which takes `r` by move.
        if (*observer)
            (*observer)(ServiceAnswer{ServiceAnswer::Kind::HttpGet, request, {}, r.status, r.body, r.error});
        done(std::move(r));
    };
}
} // namespace

void HeadlessDevice::httpGet(const std::string& url, std::function<void(HttpResponse)> done) {
    const uint32_t request = getsMade_++;
    if (holding_) {
        heldGets_.emplace_back(request, std::move(done));
        return;
    }
    auto post = postToMainThread;
    if (!reachable) {
        HttpResponse none;
        none.error = "the network is unreachable";
        if (post) post(toldGetAnswer(observer_, request, std::move(done), std::move(none)));
        return;
    }
    sendGet(url, [post, request, observer = observer_, done = std::move(done)](HttpResponse r) mutable {
        if (post) post(toldGetAnswer(std::move(observer), request, std::move(done), std::move(r)));
    });
}

void HeadlessDevice::sendGet(const std::string& url, std::function<void(HttpResponse)> answered) {
    if (!threadsAvailable) {
        HttpResponse none;
        none.error = "this build makes no HTTP requests (it has no threads)";
        answered(std::move(none));
        return;
    }
    {
        std::lock_guard lock(gets_->mutex);
        ++gets_->count;
    }
    std::thread([url, answered = std::move(answered), gets = gets_, http = http_]() mutable {
        answered(http->exchange(HttpRequest{url, false, {}, {}}));
        std::lock_guard lock(gets->mutex);
        --gets->count;
        gets->done.notify_all();
    }).detach();
}

void HeadlessDevice::observeAnswers(AnswerObserver observer) {
    *observer_ = observer;
    backend().observeAnswers(std::move(observer));
}

void HeadlessDevice::holdRequests() {
    holding_ = true;
    backend().holdRequests();
}

bool HeadlessDevice::answer(const ServiceAnswer& a, std::string& why) {
    if (a.kind == ServiceAnswer::Kind::Backend) return backend().answer(a, why);
    auto it =
        std::find_if(heldGets_.begin(), heldGets_.end(), [&](const auto& g) { return g.first == a.request; });
    if (it == heldGets_.end()) {
        why =
            "the recording answers HTTP GET #" + std::to_string(a.request) + ", which the game has not made";
        return false;
    }
    // Moved out first, since erasing the entry destroys the handler.
    std::function<void(HttpResponse)> done = std::move(it->second);
    heldGets_.erase(it);
    if (postToMainThread)
        postToMainThread(toldGetAnswer(observer_, a.request, std::move(done), {a.status, a.body, a.error}));
    return true;
}

void HeadlessDevice::waitForAnswers() {
    {
        std::unique_lock lock(gets_->mutex);
        gets_->done.wait(lock, [this] { return gets_->count == 0; });
    }
    // Tests the pointer instead of calling `backend()`, so waiting makes no client.
    if (backendClient) backendClient->waitUntilIdle();
}

HeadlessDevice::RequestsMade HeadlessDevice::requestsMade() { return {getsMade_, backend().requestsMade()}; }

BackendClient& HeadlessDevice::backend() {
    if (!backendClient) backendClient = std::make_shared<BackendClient>("", postToMainThread);
    return *backendClient;
}

} // namespace zv
