#pragma once
// Draws a widget where its object's local x says: the sound switch's knob keeps its state in its
// transform, and widgets are laid out by their offsets, so the knob's offset follows the x.
// A mirrored knob is drawn on the other side of its track: the state stays in the x, only the
// picture flips, so a switch can read "on" on the right whichever x its handler calls locked.

#include "platform/component.h"
#include "platform/fields.h"

namespace zv {

class SwitchKnob final : public ComponentOf<SwitchKnob> {
public:
    bool mirrored = false; ///< draw the knob at the negative of its local x

    /// Moves the widget to where the knob's local x (or its mirror image) puts it.
    void update() override;
    /// The tunables.
    void fields(FieldVisitor& v) override { v("mirrored", mirrored); }
};

} // namespace zv
