/*
 * Holds one process-wide factory pointer, null until set, which the runner reads.
 */
#include "app/front_ends.h"

namespace zv::app {

namespace {
RendererFactory installed = nullptr;
}

void setOffscreenRendererFactory(RendererFactory factory) { installed = factory; }
RendererFactory offscreenRendererFactory() { return installed; }

} // namespace zv::app
