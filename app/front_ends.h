#pragma once
// The executable's front ends. `main` picks one from the command line.

#include "platform/math.h"

namespace zv::app {

/// The phone screen both front ends give the game, in device pixels: 9:16, with 2,000 pixel rows
/// for the level's view of 10 world units. The aircraft moves 0.005 units per pixel of finger
/// movement, so it moves exactly as far as the finger (the mouse) does, whatever the window's size.
/// A script's drag counts these pixels too.
inline constexpr Vec2 deviceScreen{1125, 2000};

/// The frame rate a recording of the window or the page names; its frames carry their own times.
inline constexpr double kRecordedFps = 60;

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
