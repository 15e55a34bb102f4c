#pragma once
// The executable's front ends. `main` picks one from the command line.

namespace zv::app {

/// `zelvora --headless ...`: runs scenes without a window, for tests, scripts and benchmarks.
int runHeadless(int argc, char** argv);
/// `zelvora [options]`: the game in a desktop window.
int runWindow(int argc, char** argv);
/// Whether this build has the window front end.
bool haveWindow();

} // namespace zv::app
