#pragma once
// A misbehaving HTTP service on a loopback port, for the game's client: it answers every request
// in one of a few ways (quickly, a byte a second, or with far too much), and counts the
// connections and requests it saw.

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zv::test {

class FakeBackend {
public:
    enum class Mode {
        Quick,     ///< a small JSON error answer at once, the connection kept open
        Trickle,   ///< the answer one byte a second
        Oversized, ///< a 200 MB answer that says its length
        Endless,   ///< a 200 MB answer with no length, ended by closing
    };

    explicit FakeBackend(Mode mode) : mode_(mode) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        if (::pipe2(stop_, O_CLOEXEC) != 0) return;
        threads_.emplace_back([this] { acceptLoop(); });
    }
    ~FakeBackend() {
        if (stop_[1] >= 0) ::close(stop_[1]); // wakes every wait
        for (std::vector<std::thread> running = threads(); !running.empty(); running = threads())
            for (std::thread& t : running) t.join();
        ::close(listener_);
        if (stop_[0] >= 0) ::close(stop_[0]);
    }
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    int connections() const { return connections_; }
    int requests() const { return requests_; }

private:
    std::vector<std::thread> threads() {
        std::lock_guard lock(mutex_);
        return std::move(threads_);
    }

    /// Waits up to `ms` for `fd` to be ready for `events`; false once the backend stops.
    bool await(int fd, short events, int ms) {
        pollfd p[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
        ::poll(p, 2, ms);
        return !(p[1].revents & (POLLIN | POLLHUP));
    }

    void acceptLoop() {
        while (await(listener_, POLLIN, -1)) {
            int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++connections_;
            std::lock_guard lock(mutex_);
            threads_.emplace_back([this, c] {
                serve(c);
                ::close(c);
            });
        }
    }

    /// Reads one request head and its body; false when the connection ended first.
    bool readRequest(int c, std::string& pending) {
        size_t head;
        char buf[4096];
        while ((head = pending.find("\r\n\r\n")) == std::string::npos) {
            if (!await(c, POLLIN, -1)) return false;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return false;
            pending.append(buf, size_t(n));
        }
        size_t length = 0;
        if (size_t at = pending.find("Content-Length: "); at != std::string::npos && at < head)
            length = std::stoul(pending.substr(at + 16));
        while (pending.size() < head + 4 + length) {
            if (!await(c, POLLIN, -1)) return false;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return false;
            pending.append(buf, size_t(n));
        }
        pending.erase(0, head + 4 + length);
        ++requests_;
        return true;
    }

    bool sendAll(int c, const char* data, size_t size) {
        while (size > 0) {
            if (!await(c, POLLOUT, -1)) return false;
            ssize_t n = ::send(c, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    void serve(int c) {
        std::string pending;
        const std::string body = R"({"code":"Refused","message":"a fake service"})";
        const std::string quick =
            "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        constexpr size_t huge = size_t(200) << 20;
        while (readRequest(c, pending)) {
            switch (mode_) {
            case Mode::Quick:
                if (!sendAll(c, quick.data(), quick.size())) return;
                continue;
            case Mode::Trickle:
                for (char ch : quick) {
                    if (!sendAll(c, &ch, 1) || !await(stop_[0], 0, 1000)) return;
                }
                continue;
            case Mode::Oversized:
            case Mode::Endless: {
                const std::string head =
                    mode_ == Mode::Oversized
                        ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(huge) + "\r\n\r\n"
                        : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
                if (!sendAll(c, head.data(), head.size())) return;
                static const std::string block(64 << 10, ' ');
                for (size_t sent = 0; sent < huge; sent += block.size())
                    if (!sendAll(c, block.data(), block.size())) return;
                return;
            }
            }
        }
    }

    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::atomic<int> connections_{0}, requests_{0};
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

} // namespace zv::test
