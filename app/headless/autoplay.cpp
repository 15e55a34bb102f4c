// Placeholder bot: does nothing until the real one lands.
#include "app/headless/autoplay.h"

namespace zv::app {
struct Autoplay::State {};
Autoplay::Autoplay() : state_(std::make_unique<State>()) {}
Autoplay::~Autoplay() = default;
void Autoplay::beforeFrame(World&) {}
} // namespace zv::app
