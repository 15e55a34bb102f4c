#include "app/window/link_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace zv::app {

bool openInBrowser(const std::string& url) {
    // An address from the settings file must not turn into an option or a local file for the
    // opener: only web addresses go through.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return false;
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands over to the browser and ends; collect it without holding up the frame.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return true;
}

} // namespace zv::app
