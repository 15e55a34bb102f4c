// Writes a counter into the store in a loop and reports on standard output each value it has seen
// become durable. The store test kills this process at random instants and reopens the store.
//   prefs_stress FILE [in-frame]   in-frame: the store writes in save() itself, as the web build's
//
// Every save changes "Counter", "Half" (Counter / 2) and a hundred "Fill_<k>" keys (all equal to
// Counter), so that a file is a few kilobytes and a store made of two different saves would show.
#include "services/prefs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const bool inFrame = argc > 2 && std::string(argv[2]) == "in-frame";
    zv::FilePreferences prefs(argv[1], nullptr, {},
                              inFrame ? zv::FilePreferences::Writer::InFrame : zv::FilePreferences::Writer::Thread);
    std::vector<std::string> fill;
    for (int k = 0; k < 100; ++k) fill.push_back("Fill_" + std::to_string(k));
    const int start = prefs.getInt("Counter", 0);
    for (int i = start + 1;; ++i) {
        prefs.setInt("Counter", i);
        prefs.setFloat("Half", float(i) / 2);
        for (const std::string& key : fill) prefs.setInt(key, i);
        prefs.save();
        if (i % 7 == 0) {
            prefs.flush();
            std::printf("durable %d\n", i);
            std::fflush(stdout);
        }
    }
}
