/*
 * Passes the close action on to the device's ad client and lists it as the view's one operation.
 */
#include "platform/ad_overlay_view.h"

#include "platform/ad_network.h"
#include "platform/device.h"

namespace zv {

void AdOverlayView::Close() { device().ads().closeOverlay(); }

Operations AdOverlayView::operations() const {
    static const Operation ops[] = {ZV_OP(AdOverlayView, Close)};
    return ops;
}

} // namespace zv
