// Used when the build has no window front end.
#include "app/front_ends.h"
#include "app/headless/options.h"

#include <cstdio>
#include <cstring>

#ifndef ZV_HAVE_WINDOW
namespace zv::app {
bool haveWindow() { return false; }
int runWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", versionLine());
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("This build has no window: zelvora runs with --headless only.\n\n%s", headlessUsage());
            return 0;
        }
    }
    std::fprintf(stderr, "zelvora: this build has no window; run it with --headless (see --help)\n");
    return 2;
}
} // namespace zv::app
#endif
