#include "menus/switch_knob.h"

#include "platform/object.h"
#include "platform/widgets.h"

namespace zv {

void SwitchKnob::update() {
    if (auto* w = object().get<Widget>()) w->offset.x = transform().localPosition().x;
}

} // namespace zv
