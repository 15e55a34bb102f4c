#pragma once
// A bot that plays the level through the same touch input a finger gives (`--autoplay`).

#include <memory>

namespace zv {
class World;
}

namespace zv::app {

class Autoplay {
public:
    Autoplay();
    ~Autoplay();
    /// Looks at the world as the previous frame left it and sets this frame's touches (and presses
    /// panel buttons when a run has ended). Called before every frame.
    void beforeFrame(World& world);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace zv::app
