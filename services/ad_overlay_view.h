#pragma once
// The root of a full-screen ad on screen; its close button calls `Close`.

#include "platform/component.h"

namespace zv {

/// Placed by the ad network client with the overlay's widgets; not scene data.
class AdOverlayView final : public ComponentOf<AdOverlayView> {
public:
    /// The close button: ends the ad on screen, watched to the end or not.
    void Close();
    Operations operations() const override;
};

} // namespace zv
