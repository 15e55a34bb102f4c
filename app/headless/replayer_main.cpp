// zelvora-replayer: re-plays one recording the way `zelvora --headless --verify-replay` does, in a
// build without the window, the sound and the game's own service, so that a verifier's process
// starts without loading libraries it never uses.
#include "app/front_ends.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    bool replays = false;
    for (int i = 1; i < argc; ++i)
        replays = replays || std::strcmp(argv[i], "--verify-replay") == 0 || std::strcmp(argv[i], "--replay") == 0 ||
                  std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0;
    if (!replays) {
        std::fprintf(stderr, "zelvora-replayer: it only re-plays recordings: --headless --verify-replay FILE\n");
        return 2;
    }
    return zv::app::runHeadless(argc, argv);
}
