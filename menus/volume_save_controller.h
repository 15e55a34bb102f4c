#pragma once
// The settings panel's volume: a slider with a numeric label; the done action stores the value
// and applies it as the global volume. Moving the slider alone changes neither.

#include "platform/component.h"
#include "platform/instance.h"

namespace zv {

class Slider;
class Text;

class VolumeSaveController final : public ComponentOf<VolumeSaveController> {
public:
    /// The current settings component: the first live one wins.
    static inline ClassInstance<VolumeSaveController> Instance;

    Ref<Slider> volumeSlider; ///< its range is the scene's
    Ref<Text> volumeTextUI;   ///< shows the slider's value
    float volumeValue = 0;    ///< the slider's value right after start-up set it to 5

    void awake() override { Instance.claim(*this); }
    /// Stores the first volume on a fresh install, then applies the stored one.
    void start() override;
    /// Stores the slider's value and applies it.
    void DoneButton();
    /// Sets the slider and the global volume from the store.
    void LoadValues();
    /// The slider's value-changed event: the label shows `volume` rounded, two digits at least.
    void VolumeSlider(float volume);
    Operations operations() const override;
    void fields(FieldVisitor& v) override {
        v("volumeSlider", volumeSlider)("volumeTextUI", volumeTextUI)("volumeValue", volumeValue);
    }
};

} // namespace zv
