#pragma once
// Draws a widget where its object's local x says: the sound switch's knob keeps its state in its
// transform, and widgets are laid out by their offsets, so the knob's offset follows the x.

#include "platform/component.h"

namespace zv {

class SwitchKnob final : public ComponentOf<SwitchKnob> {
public:
    void update() override;
};

} // namespace zv
