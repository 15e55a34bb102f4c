// The web build has no HTTP client of its own (cpp-httplib needs sockets and threads): every
// exchange fails at once, saying why, and its handler runs on a later frame as any answer's does.
#include "services/backend_client.h"
#include "services/device.h"

namespace zv {

namespace {
constexpr const char* noClient = "the web build has no HTTP client";
} // namespace

HttpResponse httpGetBlocking(const std::string&, double) {
    HttpResponse r;
    r.error = noClient;
    return r;
}

BackendTransport httpBackendTransport(std::string) {
    return [](const BackendExchange&) {
        BackendAnswer answer;
        answer.error = noClient;
        return answer;
    };
}

} // namespace zv
