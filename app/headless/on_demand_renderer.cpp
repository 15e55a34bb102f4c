/*
 * Draws the last noted world off-screen when its pixels are asked for, keeping the drawer for
 * later reads.
 */
#include "app/headless/on_demand_renderer.h"

namespace zv::app {

bool OnDemandRenderer::readPixels(int x, int y, int w, int h, RgbImage& into) {
    if (!world_ || !make_) return false;
    // A null from `make_` is not kept, so the next read tries again.
    if (!drawer_) drawer_ = make_(int(screen_.x), int(screen_.y));
    if (!drawer_) return false;
    drawer_->render(*world_);
    return drawer_->readPixels(x, y, w, h, into);
}

} // namespace zv::app
