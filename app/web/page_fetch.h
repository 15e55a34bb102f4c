#pragma once
// The page's requests through the browser (emscripten_fetch): to the page's own origin, no
// thread, no wait. Each answer arrives in a later browser task and is handed on from there; the
// game sees it through its world's mailbox, on the frame after, as any answer.

#include "services/backend_client.h"
#include "platform/device.h"

#include <functional>
#include <string>

namespace zv::app {

/// The page's own origin ("http://127.0.0.1:8420"), the address its backend client uses.
std::string pageOrigin();
/// A GET of `url`; `done` gets the answer (status 0 with `error` when none came). Answers over
/// 16 MiB are refused, as on the desktop.
void fetchGet(const std::string& url, std::function<void(HttpResponse)> done);
/// The backend client's exchanges as POSTs of JSON through the browser.
AsyncBackendTransport fetchBackendTransport(std::string address);

} // namespace zv::app
