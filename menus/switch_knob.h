#pragma once
// Draws a widget where its object's local x says: the sound switch's knob keeps its state in its
// transform, and widgets are laid out by their offsets, so the knob's offset follows the x.
// A mirrored knob is drawn on the other side of its track: the state stays in the x, only the
// picture flips, so a switch can read "on" on the right whichever x its handler calls locked.
// The track (the knob's parent button) takes the "on" colour while the knob's x is below zero,
// the side the sound switch calls locked, and the "off" colour otherwise.

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/math.h"

namespace zv {

class SwitchKnob final : public ComponentOf<SwitchKnob> {
public:
    bool mirrored = false;                  ///< draw the knob at the negative of its local x
    Color onColor{0.2f, 0.65f, 0.3f, 1};    ///< the track while the knob's x is below zero
    Color offColor{0.35f, 0.38f, 0.45f, 1}; ///< the track otherwise

    /// Moves the widget to where the knob's local x (or its mirror image) puts it, and colours
    /// the track by the state.
    void update() override;
    /// The tunables.
    void fields(FieldVisitor& v) override {
        v("mirrored", mirrored)("onColor", onColor)("offColor", offColor);
    }
};

} // namespace zv
