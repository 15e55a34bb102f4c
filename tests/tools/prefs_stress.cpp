// Writes a counter into the store in a loop and reports on standard output each value it has seen
// become durable. The store test kills this process at random instants and reopens the store.
#include "platform/prefs.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    zv::Preferences prefs(argv[1]);
    int start = prefs.getInt("Counter", 0);
    for (int i = start + 1;; ++i) {
        prefs.setInt("Counter", i);
        prefs.setFloat("Half", float(i) / 2);
        prefs.save();
        if (i % 7 == 0) {
            prefs.flush();
            std::printf("durable %d\n", i);
            std::fflush(stdout);
        }
    }
}
