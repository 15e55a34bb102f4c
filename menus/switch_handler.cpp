// The sound switch: its knob slides between on and off, and the volume slider follows it.
#include "menus/switch_handler.h"

#include "menus/volume_save_controller.h"
#include "platform/object.h"
#include "platform/tween.h"
#include "platform/widgets.h"

namespace zv {

namespace {
constexpr float lockedX = -47; ///< the knob's locked place
} // namespace

void SwitchHandler::update() {
    VolumeSaveController::Instance->volumeSlider->interactable =
        switchBtn->transform().localPosition().x != lockedX;
}

void SwitchHandler::OnSwitchButtonClicked() {
    tween::moveLocalX(*switchBtn, -switchBtn->transform().localPosition().x, 0.2f);
    VolumeSaveController::Instance->DoneButton();
}

Operations SwitchHandler::operations() const {
    static const Operation ops[] = {ZV_OP(SwitchHandler, OnSwitchButtonClicked)};
    return ops;
}

} // namespace zv
