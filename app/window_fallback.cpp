// Used when the build has no window front end.
#include "app/front_ends.h"

#include <cstdio>

#ifndef ZV_HAVE_WINDOW
namespace zv::app {
bool haveWindow() { return false; }
int runWindow(int, char**) {
    std::fprintf(stderr, "zelvora: this build has no window; run it with --headless (see --help)\n");
    return 2;
}
} // namespace zv::app
#endif
