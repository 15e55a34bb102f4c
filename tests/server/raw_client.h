#pragma once
// A TCP client of the service that sends exactly the bytes a test means and reads the answers
// off the wire: for the HTTP layer's tests of framing, deadlines, caps and proxies.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zv::test {

using Ms = std::chrono::milliseconds;

/// One parsed answer off the wire.
struct Answer {
    int status = 0;
    std::string head;
    std::string body;
    std::string code() const {
        auto parsed = nlohmann::json::parse(body, nullptr, false);
        return parsed.is_object() ? parsed.value("code", "") : "";
    }
};

/// A TCP connection to the service that sends and reads raw bytes, from a chosen loopback
/// address (all of 127/8 reaches the service on 127.0.0.1).
class RawClient {
public:
    /// Connects from `from`; a `receiveBuffer` of some kB makes a slow reader the service feels.
    RawClient(int port, const char* from = "127.0.0.1", int receiveBuffer = 0)
        : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << from;
        sockaddr_in service{};
        service.sin_family = AF_INET;
        service.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &service.sin_addr);
        EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&service), sizeof service), 0);
    }
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(std::string_view bytes) {
        EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    /// Reads until `count` whole answers came, the connection closed or `limit` passed.
    std::vector<Answer> answers(size_t count, Ms limit = Ms(2000)) {
        std::vector<Answer> got;
        auto until = std::chrono::steady_clock::now() + limit;
        while (got.size() < count) {
            if (!takeAnswer(got) && !readSome(until)) break;
        }
        return got;
    }
    Answer answer(Ms limit = Ms(2000)) {
        auto got = answers(1, limit);
        return got.empty() ? Answer{} : got.front();
    }

    /// How long until the service closed the connection (reading and dropping what it sends);
    /// `limit` when it did not.
    Ms untilClosed(Ms limit) {
        auto started = std::chrono::steady_clock::now();
        while (readSome(started + limit)) {
        }
        return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - started);
    }
    bool closed() const { return closed_; }

    /// Reads and drops what came, waiting up to `limit` for something: how many bytes (0 when
    /// none came or the service closed).
    size_t dropSome(Ms limit) {
        if (pending_.empty() && !readSome(std::chrono::steady_clock::now() + limit)) return 0;
        const size_t taken = pending_.size();
        pending_.clear();
        return taken;
    }

private:
    /// False at the limit or when the peer closed.
    bool readSome(std::chrono::steady_clock::time_point until) {
        auto left = std::chrono::duration_cast<Ms>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0 || closed_) return false;
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[65536];
        ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        pending_.append(chunk, static_cast<size_t>(n));
        return true;
    }
    bool takeAnswer(std::vector<Answer>& got) {
        size_t end = pending_.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        std::string head = pending_.substr(0, end + 4);
        size_t length = 0;
        if (size_t at = head.find("Content-Length: "); at != std::string::npos)
            length = std::stoul(head.substr(at + 16));
        if (pending_.size() < end + 4 + length) return false;
        Answer answer;
        answer.status = std::stoi(head.substr(9, 3));
        answer.head = head;
        answer.body = pending_.substr(end + 4, length);
        pending_.erase(0, end + 4 + length);
        got.push_back(std::move(answer));
        return true;
    }

    int fd_;
    std::string pending_;
    bool closed_ = false;
};

} // namespace zv::test
