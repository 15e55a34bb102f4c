// No HTTP client: the web build's (the agent needs sockets and threads) and the re-player's (it
// asks no service anything). Every exchange fails at once, saying why, and its handler runs on a
// later frame as any answer's does.
#include "services/backend_client.h"
#include "services/device.h"
#include "services/http_agent.h"

namespace zv {

namespace {
constexpr const char* noClient = "this build has no HTTP client";
} // namespace

struct HttpAgent::Session {};

HttpAgent::HttpAgent(double deadlineSeconds, size_t largestAnswer)
    : deadlineSeconds_(deadlineSeconds), largestAnswer_(largestAnswer) {}
HttpAgent::~HttpAgent() = default;

HttpResponse HttpAgent::exchange(const HttpRequest&) {
    HttpResponse r;
    r.error = noClient;
    return r;
}

void HttpAgent::cancel() { cancelled_.store(true); }

HttpResponse httpGetBlocking(const std::string& url, double timeoutSeconds) {
    return HttpAgent(timeoutSeconds).exchange(HttpRequest{url, false, {}, {}});
}

BackendTransport httpBackendTransport(std::string, std::shared_ptr<HttpAgent> agent) {
    return [agent = std::move(agent)](const BackendExchange&) { return BackendAnswer{0, {}, noClient}; };
}

} // namespace zv
