// The services' HTTP exchanges over the HTTP agent: GETs for the device, POSTs for the backend
// client. The web build and the re-player have none (http_client_none.cpp).
#include "services/backend_client.h"
#include "services/device.h"
#include "services/http_agent.h"

namespace zv {

HttpResponse httpGetBlocking(const std::string& url, double timeoutSeconds) {
    return HttpAgent(timeoutSeconds).exchange(HttpRequest{url, false, {}, {}});
}

BackendTransport httpBackendTransport(std::string address, std::shared_ptr<HttpAgent> agent) {
    return [address = std::move(address), agent = std::move(agent)](const BackendExchange& e) {
        HttpRequest request;
        request.url = address + e.path;
        request.post = true;
        request.body = e.body;
        request.headers.push_back("Content-Type: application/json");
        if (!e.ticket.empty()) request.headers.push_back("Authorization: Bearer " + e.ticket);
        HttpResponse answer = agent->exchange(request);
        return BackendAnswer{answer.status, std::move(answer.body), std::move(answer.error)};
    };
}

} // namespace zv
