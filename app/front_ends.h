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

#include <memory>

namespace zv {
class Renderer;
}

namespace zv::app {

/// Makes a renderer that draws into an off-screen picture of `width` x `height` pixels (SDL's
/// software renderer), for screenshots in headless runs.
using RendererFactory = std::shared_ptr<Renderer> (*)(int width, int height);
/// Installs the factory (the window build does this in `main`); headless builds have none.
void setOffscreenRendererFactory(RendererFactory factory);
/// The installed factory, or nullptr.
RendererFactory offscreenRendererFactory();
/// The window build's factory (defined with the window front end).
std::shared_ptr<Renderer> makeOffscreenRenderer(int width, int height);

} // namespace zv::app
