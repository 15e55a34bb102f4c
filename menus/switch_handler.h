#pragma once
// The sound switch: its knob rests at local x 47 or -47, and at -47 the volume slider is locked.

#include "platform/component.h"

namespace zv {

class SwitchHandler final : public ComponentOf<SwitchHandler> {
public:
    Ref<GameObject> switchBtn; ///< the knob; its local x is the switch's state

    /// Locks the volume slider exactly while the knob stands at -47.
    void update() override;
    /// Slides the knob to the other side over 0.2 s and stores the volume.
    void OnSwitchButtonClicked();
    Operations operations() const override;
    void fields(FieldVisitor& v) override { v("switchBtn", switchBtn); }
};

} // namespace zv
