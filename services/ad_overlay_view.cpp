/*
 * Passes the close button's press to the device's ad client, which holds the overlay's state.
 */
#include "services/ad_overlay_view.h"

#include "services/ad_network.h"
#include "services/device.h"

namespace zv {

void AdOverlayView::Close() { device().ads().closeOverlay(); }

Operations AdOverlayView::operations() const {
    static const Operation ops[] = {ZV_OP(AdOverlayView, Close)};
    return ops;
}

} // namespace zv
