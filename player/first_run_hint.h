#pragma once
// The first-run hint over the aircraft, "Drag anywhere to fly": shown until the player's first
// drag moves the plane, and never again once that has happened (the store keeps "HintShown").

#include "platform/component.h"

namespace zv {

class FirstRunHint final : public ComponentOf<FirstRunHint> {
public:
    /// Hides the hint at once when a drag was seen in an earlier run.
    void start() override;
    /// The first moving finger while the run is not paused takes the hint away for good.
    void update() override;
};

} // namespace zv
