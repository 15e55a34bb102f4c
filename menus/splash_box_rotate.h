#pragma once
// The spinning box of the splash panel: clockwise, at a speed measured in game time.

#include "platform/component.h"

namespace zv {

class SplashBoxRotate final : public ComponentOf<SplashBoxRotate> {
public:
    float speed = 100; ///< degrees per second

    void update() override;
    void fields(FieldVisitor& v) override { v("speed", speed); }
};

} // namespace zv
