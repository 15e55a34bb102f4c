#pragma once
// A decoration that turns clockwise by a fixed step every frame: the step is not scaled by frame
// time, so it follows the frame rate and keeps turning while the game is paused.

#include "platform/component.h"

namespace zv {

class CircleRotation final : public ComponentOf<CircleRotation> {
public:
    float speed = 1; ///< degrees per frame

    void update() override;
    void fields(FieldVisitor& v) override { v("speed", speed); }
};

} // namespace zv
