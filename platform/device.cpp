#include "platform/device.h"

#include "platform/ad_network.h"
#include "platform/backend_client.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace zv {

std::string LocalDateTime::toString() const {
    int h12 = hour % 12 == 0 ? 12 : hour % 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d/%d/%04d %d:%02d:%02d %s", month, day, year, h12, minute, second,
                  hour < 12 ? "AM" : "PM");
    return buf;
}

/// HTTP GETs whose answers have not been handed over yet.
struct HeadlessDevice::GetsInFlight {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
};

HeadlessDevice::HeadlessDevice(std::string dataDir)
    : dataDir_(std::move(dataDir)), ads_(std::make_unique<AdNetwork>()),
      gets_(std::make_shared<GetsInFlight>()) {}

HeadlessDevice::~HeadlessDevice() = default;

LocalDateTime HeadlessDevice::now() const {
    if (clock) return clock();
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string HeadlessDevice::cacheDir() const {
    std::filesystem::path dir = dataDir_.empty() ? std::filesystem::temp_directory_path() / "zelvora-cache"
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
    std::error_code ec;
    std::filesystem::create_directories(dataDir_, ec);
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << id << "\n";
    }
    std::filesystem::rename(tmp, file, ec);
    return id;
}

void HeadlessDevice::httpGet(const std::string& url, std::function<void(HttpResponse)> done) {
    auto post = postToMainThread;
    if (!reachable) {
        HttpResponse none;
        none.error = "the network is unreachable";
        if (post) post([done = std::move(done), none = std::move(none)]() mutable { done(std::move(none)); });
        return;
    }
    {
        std::lock_guard lock(gets_->mutex);
        ++gets_->count;
    }
    std::thread([url, done = std::move(done), post, gets = gets_]() mutable {
        HttpResponse r = httpGetBlocking(url);
        if (post) post([done = std::move(done), r = std::move(r)]() mutable { done(std::move(r)); });
        std::lock_guard lock(gets->mutex);
        --gets->count;
        gets->done.notify_all();
    }).detach();
}

void HeadlessDevice::waitForAnswers() {
    {
        std::unique_lock lock(gets_->mutex);
        gets_->done.wait(lock, [this] { return gets_->count == 0; });
    }
    if (backendClient) backendClient->waitUntilIdle();
}

BackendClient& HeadlessDevice::backend() {
    if (!backendClient) backendClient = std::make_shared<BackendClient>("", postToMainThread);
    return *backendClient;
}

HttpResponse httpGetBlocking(const std::string& url, double timeoutSeconds) {
    HttpResponse r;
    const std::string scheme = "http://";
    if (url.rfind(scheme, 0) != 0) {
        r.error = "only http:// addresses are supported";
        return r;
    }
    std::string rest = url.substr(scheme.size());
    size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string host = hostPort, port = "80";
    if (size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        r.error = "cannot resolve " + host;
        return r;
    }
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        timeval tv{};
        tv.tv_sec = long(timeoutSeconds);
        tv.tv_usec = long((timeoutSeconds - double(tv.tv_sec)) * 1e6);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) {
        r.error = "cannot connect to " + hostPort;
        return r;
    }
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + hostPort + "\r\nConnection: close\r\n\r\n";
    for (size_t sent = 0; sent < request.size();) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            close(fd);
            r.error = "send failed";
            return r;
        }
        sent += size_t(n);
    }
    std::string raw;
    char buf[4096];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        raw.append(buf, size_t(n));
        if (raw.size() > (16u << 20)) break;
    }
    close(fd);
    size_t headerEnd = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/", 0) != 0 || headerEnd == std::string::npos) {
        r.error = "no HTTP answer";
        return r;
    }
    int status = 0;
    std::sscanf(raw.c_str(), "HTTP/%*s %d", &status);
    std::string headers = raw.substr(0, headerEnd);
    std::string body = raw.substr(headerEnd + 4);
    std::string lower = headers;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("transfer-encoding: chunked") != std::string::npos) {
        std::string decoded;
        size_t at = 0;
        while (at < body.size()) {
            size_t eol = body.find("\r\n", at);
            if (eol == std::string::npos) break;
            size_t len = std::strtoul(body.substr(at, eol - at).c_str(), nullptr, 16);
            if (len == 0) break;
            decoded.append(body, eol + 2, len);
            at = eol + 2 + len + 2;
        }
        body = decoded;
    }
    r.status = status;
    r.body = std::move(body);
    return r;
}

} // namespace zv
