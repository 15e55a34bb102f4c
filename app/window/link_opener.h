#pragma once
// Opens a web address in the desktop's browser.

#include <string>

namespace zv::app {

/// Hands `url` to xdg-open as its one argument (no shell sees it) and returns at once; only
/// http and https addresses are opened. False when the address was refused or xdg-open could
/// not be started.
bool openInBrowser(const std::string& url);

} // namespace zv::app
