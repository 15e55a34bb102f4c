// zelvora-hold-connections: the crowd that tools/load-backend.sh holds against the service while
// it measures reads. Keeps `--idle` connections open that never send a byte, and `--slow` ones
// that send "POST /v1/inventory HTTP/1.1" and then one more header byte a second, never ending
// their head. Whatever the service closes (its idle timeout, its request deadline) is opened
// again at once, so the crowd stays at its size. Sources spread over 127.0.1.x (idle) and
// 127.0.2.x (slow), 200 connections an address, under the service's per-address cap.
//
//   zelvora-hold-connections --port P --idle N --slow M --seconds S
// prints, at the end, how many were held on average and at least, and how many were reopened.
#include <CLI/CLI.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int perAddress = 200;

struct Held {
    int fd = -1;
    bool slow = false;
    bool connected = false;
};

struct Crowd {
    int port = 0;
    std::vector<Held> held;
    int epoll = epoll_create1(0);
    long reopened[2] = {0, 0}; // idle, slow
    long refused = 0;
    long failed = 0;

    void open(size_t index) {
        Held& h = held[index];
        h.connected = false;
        h.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (h.fd < 0) {
            ++failed;
            return;
        }
        int group = static_cast<int>(index) / perAddress;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        std::string from = std::string(h.slow ? "127.0.2." : "127.0.1.") + std::to_string(1 + group % 254);
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        bind(h.fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in service{};
        service.sin_family = AF_INET;
        service.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &service.sin_addr);
        connect(h.fd, reinterpret_cast<sockaddr*>(&service), sizeof service);
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
        event.data.u64 = index;
        epoll_ctl(epoll, EPOLL_CTL_ADD, h.fd, &event);
    }

    void reopen(size_t index) {
        close(held[index].fd);
        ++reopened[held[index].slow ? 1 : 0];
        open(index);
    }

    void ready(size_t index, std::uint32_t events) {
        Held& h = held[index];
        if (events & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) return reopen(index);
        if ((events & EPOLLOUT) && !h.connected) {
            h.connected = true;
            if (h.slow) send(h.fd, "POST /v1/inventory HTTP/1.1\r\nX-Slow: ", 37, MSG_NOSIGNAL);
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP;
            event.data.u64 = index;
            epoll_ctl(epoll, EPOLL_CTL_MOD, h.fd, &event);
        }
        if (events & EPOLLIN) {
            char chunk[1024];
            ssize_t n = recv(h.fd, chunk, sizeof chunk, 0);
            if (n > 0 && std::string_view(chunk, static_cast<size_t>(n)).find(" 503 ") != std::string_view::npos)
                ++refused;
            if (n < 0 && errno == EAGAIN) return;
            reopen(index); // closed, or answered: either way the connection's use is over
        }
    }

    /// Each slow connection sends one more byte of its endless header.
    void trickle() {
        for (Held& h : held)
            if (h.slow && h.connected) send(h.fd, "a", 1, MSG_NOSIGNAL);
    }

    std::pair<int, int> open() const {
        int idle = 0, slow = 0;
        for (const Held& h : held)
            if (h.connected) ++(h.slow ? slow : idle);
        return {idle, slow};
    }
};

} // namespace

int main(int argc, char** argv) {
    Crowd crowd;
    int idle = 10'000, slow = 1'000, seconds = 10;
    CLI::App app{"zelvora-hold-connections: idle and slow-header connections held open against a service"};
    app.add_option("--port", crowd.port, "The service's port on 127.0.0.1")->required();
    app.add_option("--idle", idle, "Connections that never send")->capture_default_str();
    app.add_option("--slow", slow, "Connections that never finish their head")->capture_default_str();
    app.add_option("--seconds", seconds, "How long to hold them")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    crowd.held.resize(static_cast<size_t>(idle + slow));
    for (size_t i = 0; i < crowd.held.size(); ++i) {
        crowd.held[i].slow = i >= static_cast<size_t>(idle);
        crowd.open(i);
    }
    using Clock = std::chrono::steady_clock;
    auto end = Clock::now() + std::chrono::seconds(seconds);
    auto nextSecond = Clock::now() + std::chrono::seconds(1);
    long samples = 0, idleSum = 0, slowSum = 0;
    int idleLeast = idle, slowLeast = slow;
    std::vector<epoll_event> events(1024);
    while (Clock::now() < end) {
        int n = epoll_wait(crowd.epoll, events.data(), static_cast<int>(events.size()), 50);
        for (int i = 0; i < n; ++i) crowd.ready(events[i].data.u64, events[i].events);
        if (Clock::now() >= nextSecond) {
            nextSecond += std::chrono::seconds(1);
            crowd.trickle();
            auto [i, s] = crowd.open();
            ++samples;
            idleSum += i;
            slowSum += s;
            if (samples > 2) { // the first two seconds fill the crowd
                idleLeast = std::min(idleLeast, i);
                slowLeast = std::min(slowLeast, s);
            }
        }
    }
    std::printf("  held open: idle %ld on average (at least %d) of %d, slow-header %ld on average (at least %d) "
                "of %d; reopened after the service closed them: idle %ld, slow %ld; refused %ld; "
                "failed to open %ld\n",
                samples ? idleSum / samples : 0, idleLeast, idle, samples ? slowSum / samples : 0, slowLeast, slow,
                crowd.reopened[0], crowd.reopened[1], crowd.refused, crowd.failed);
    return 0;
}
