// The services' HTTP client (cpp-httplib): GETs for the device, POSTs for the backend client.
// The web build has none (http_client_web.cpp).
#include "services/backend_client.h"
#include "services/device.h"

#include <httplib.h>

namespace zv {

namespace {
constexpr time_t connectSeconds = 3;
constexpr time_t answerSeconds = 10;
} // namespace

HttpResponse httpGetBlocking(const std::string& url, double timeoutSeconds) {
    constexpr size_t largestAnswer = 16u << 20;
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
    if (hostPort.empty()) {
        r.error = "no host in " + url;
        return r;
    }
    httplib::Client client(scheme + hostPort);
    const time_t whole = time_t(timeoutSeconds);
    const time_t micros = time_t((timeoutSeconds - double(whole)) * 1e6);
    client.set_connection_timeout(whole, micros);
    client.set_read_timeout(whole, micros);
    client.set_write_timeout(whole, micros);
    std::string body;
    bool tooLarge = false;
    auto res = client.Get(path, [&](const char* data, size_t length) {
        if (body.size() + length > largestAnswer) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (tooLarge) {
        r.error = "the answer from " + hostPort + " is larger than 16 MiB";
        return r;
    }
    if (!res) {
        r.error = "no HTTP answer from " + hostPort + ": " + httplib::to_string(res.error());
        return r;
    }
    r.status = res->status;
    r.body = std::move(body);
    return r;
}

BackendTransport httpBackendTransport(std::string address) {
    return [address = std::move(address)](const BackendExchange& e) {
        httplib::Client client(address);
        client.set_tcp_nodelay(true); // a body written apart from its header would wait for a delayed ack
        client.set_connection_timeout(connectSeconds, 0);
        client.set_read_timeout(answerSeconds, 0);
        client.set_write_timeout(answerSeconds, 0);
        httplib::Headers headers;
        if (!e.ticket.empty()) headers.emplace("Authorization", "Bearer " + e.ticket);
        BackendAnswer answer;
        if (auto res = client.Post(e.path.c_str(), headers, e.body, "application/json")) {
            answer.status = res->status;
            answer.body = res->body;
        } else {
            answer.error = httplib::to_string(res.error());
        }
        return answer;
    };
}

} // namespace zv
