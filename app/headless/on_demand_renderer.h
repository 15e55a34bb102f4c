#pragma once
// Headless runs draw nothing, except a frame whose picture the game asks for (the score picture,
// read after the frame's drawing). This renderer is the world's renderer in such a run: in the
// draw phase it only notes the world; asked for pixels, it draws the world as it stands then, that
// same frame, with the window's drawing code on the off-screen renderer, and reads them back.

#include "app/front_ends.h"
#include "platform/render.h"

#include <memory>

namespace zv::app {

class OnDemandRenderer final : public Renderer {
public:
    /// Pictures of `screen` pixels, drawn by renderers that `make` builds (once, when first asked).
    OnDemandRenderer(Vec2 screen, RendererFactory make) : screen_(screen), make_(make) {}

    /// Draws nothing; remembers the world for a later read.
    void render(const World& world) override { world_ = &world; }
    /// Draws the world as it stands and reads the rectangle; false when nothing was drawn yet or
    /// the off-screen renderer cannot be made.
    bool readPixels(int x, int y, int w, int h, RgbImage& into) override;

private:
    Vec2 screen_;
    RendererFactory make_;
    const World* world_ = nullptr;
    std::shared_ptr<Renderer> drawer_;
};

} // namespace zv::app
