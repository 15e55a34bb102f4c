// The zelvora executable: the window by default, the headless runner with --headless.
#include "app/front_ends.h"

#include <cstring>

int main(int argc, char** argv) {
#ifdef ZV_HAVE_WINDOW
    zv::app::setOffscreenRendererFactory(&zv::app::makeOffscreenRenderer);
#endif
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0) return zv::app::runHeadless(argc, argv);
    return zv::app::runWindow(argc, argv);
}
