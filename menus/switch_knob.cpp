/*
 * Each update copies the object's local x, negated when mirrored, to its widget's offset and
 * colours the parent button by the unmirrored sign.
 */
#include "menus/switch_knob.h"

#include "platform/object.h"
#include "platform/widgets.h"

namespace zv {

void SwitchKnob::update() {
    const float x = transform().localPosition().x;
    if (auto* w = object().get<Widget>()) w->offset.x = mirrored ? -x : x;
    if (GameObject* track = transform().parent())
        if (auto* b = track->get<Button>()) b->color = x < 0 ? onColor : offColor;
}

} // namespace zv
