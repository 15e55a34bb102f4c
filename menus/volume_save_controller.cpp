// The volume setting: the slider, its label and the stored value.
#include "menus/volume_save_controller.h"

#include "platform/prefs.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/prefs_keys.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace zv {

namespace {
const std::string volumeKey{keys::VolumeValue.name};
const std::string init1Key{keys::Init1.name};
} // namespace

void VolumeSaveController::start() {
    volumeSlider->setValue(5);
    volumeValue = volumeSlider->value();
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
    prefs().setFloat(volumeKey, volumeSlider->value());
    LoadValues();
}

void VolumeSaveController::VolumeSlider(float volume) {
    // Shown as a share of the slider's range, 0 to 100, whatever the range is.
    const Slider& s = *volumeSlider;
    const float span = s.maxValue - s.minValue;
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

} // namespace zv
