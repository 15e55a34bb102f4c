// The volume setting, the sound switch and the link buttons.
#include "menus/backfun.h"
#include "menus/switch_handler.h"
#include "menus/volume_save_controller.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/prefs_keys.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace zv {

namespace {
// The stored volume and the first-start marker are separate keys: `start` tests only the marker.
const std::string volumeKey{keys::VolumeValue.name};
const std::string init1Key{keys::Init1.name};
// Compared for exact equality in `SwitchHandler::update`, so the slider locks only when the knob's
// x is precisely this value.
constexpr float lockedX = -47; ///< the knob's locked place
} // namespace

void VolumeSaveController::start() {
    volumeSlider->setValue(5);
    volumeValue = volumeSlider->value();
    // The marker key, not the volume key, decides what a first start is: once it exists, later
    // starts leave the stored volume alone.
    if (!prefs().hasKey(init1Key)) {
        prefs().setFloat(init1Key, 1.0f);
        prefs().setFloat(volumeKey, volumeValue);
    }
    LoadValues();
}

void VolumeSaveController::LoadValues() {
    const float stored = prefs().getFloat(volumeKey, keys::VolumeValue.fallback);
    volumeSlider->setValue(stored);
    world().setListenerVolume(stored);
}

void VolumeSaveController::DoneButton() {
    // Saved before `LoadValues` reads it back: in the other order the slider would return to the
    // old stored value and the player's change would be lost.
    prefs().setFloat(volumeKey, volumeSlider->value());
    LoadValues();
}

void VolumeSaveController::VolumeSlider(float volume) {
    // Shown as a share of the slider's range, 0 to 100, whatever the range is.
    const Slider& s = *volumeSlider;
    const float span = s.maxValue - s.minValue;
    // On a range of 0 to 10, a volume of 5 gives 5 / 10 = 0.5 and the label "50". A range with no
    // width gives 0 instead of dividing by zero.
    const float share = span != 0 ? (volume - s.minValue) / span : 0;
    char label[16];
    std::snprintf(label, sizeof label, "%ld", std::lround(share * 100));
    volumeTextUI->text = label;
}

Operations VolumeSaveController::operations() const {
    static const Operation ops[] = {ZV_OP(VolumeSaveController, DoneButton),
                                    ZV_OP(VolumeSaveController, LoadValues),
                                    ZV_OP(VolumeSaveController, VolumeSlider)};
    return ops;
}

void SwitchHandler::update() {
    VolumeSaveController::Instance->volumeSlider->interactable =
        switchBtn->transform().localPosition().x != lockedX;
}

void SwitchHandler::OnSwitchButtonClicked() {
    // The target is the current x with its sign flipped: from 47 the knob goes to -47, and from
    // there back to 47.
    tween::moveLocalX(*switchBtn, -switchBtn->transform().localPosition().x, 0.2f);
    VolumeSaveController::Instance->DoneButton();
}

Operations SwitchHandler::operations() const {
    static const Operation ops[] = {ZV_OP(SwitchHandler, OnSwitchButtonClicked)};
    return ops;
}

void Backfun::exitgame() {
    // With a question panel set, this only shows it; without one the game quits at once.
    if (quitQuestion)
        quitQuestion->setActive(true);
    else
        device().quit();
}
void Backfun::moregames() { open(makerPageUrl); }
void Backfun::rategames() { open(storePageUrl); }
void Backfun::privacy() { open(privacyPolicyUrl); }

void Backfun::open(const std::string& address) {
    log().debug("Opening " + address);
    device().openUrl(address);
}

Operations Backfun::operations() const {
    static const Operation ops[] = {ZV_OP(Backfun, exitgame), ZV_OP(Backfun, moregames),
                                    ZV_OP(Backfun, rategames), ZV_OP(Backfun, privacy)};
    return ops;
}

} // namespace zv
