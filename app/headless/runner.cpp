// Placeholder until the headless runner lands.
#include "app/front_ends.h"

#include <cstdio>

namespace zv::app {
int runHeadless(int, char**) {
    std::fprintf(stderr, "zelvora: the headless runner is not built yet\n");
    return 2;
}
} // namespace zv::app
