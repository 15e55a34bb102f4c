#pragma once
// The settings players expect, on a page of the settings panel: how the drag steers, the music and
// effects volumes and mute, vibration (off where the device cannot vibrate), the high-contrast
// bullets and reduced flashing; and, on a page of its own where the device has keys or a pad,
// the keys and pad buttons. Every change is stored at once (progress/player_settings.h) and the sound mix applies
// at once; steering and looks hold from the next run.
//
// A key or pad binding is taken in two steps: its button asks for the next key ("PRESS A KEY"),
// and the front end hands the name of the key pressed to `takeKey` (or `takePadButton`). Escape
// gives up, keeping the binding as it was, and so does the focus leaving the button (the front end
// calls `cancelListening`). A key is bound to one action at a time: binding it to another leaves
// its old place unbound, and the note under the rows says which action lost it.

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/instance.h"
#include "progress/player_settings.h"

#include <array>
#include <string>
#include <string_view>

namespace zv {

class Button;
class Slider;
class Text;

class PlayerSettingsPanel final : public ComponentOf<PlayerSettingsPanel> {
public:
    /// The toggles, in the order of the `Toggle` operation's number.
    enum ToggleKind { SteerToward, Mute, Contrast, Flashing, Vibration, toggleCount };
    /// The binding columns of a row: two keys, then the pad button.
    static constexpr int bindingColumns = 3;
    static constexpr int bindingSlots = steerActionCount * bindingColumns;

    /// The page being shown: the first live one wins.
    static inline ClassInstance<PlayerSettingsPanel> Instance;

    Ref<GameObject> page;                                ///< the page itself, shown by `OpenPlayerSettings`
    Ref<GameObject> keysPage;                            ///< the keys and pad, over the page (`OpenKeyBindings`)
    Ref<GameObject> keysButton;                          ///< opens `keysPage`; shown only where keys can be bound
    Ref<Slider> sensitivitySlider;                       ///< 0.5 to 2
    Ref<Text> sensitivityText;                           ///< "1.0x"
    Ref<Slider> musicSlider, effectsSlider;              ///< 0 to 1
    Ref<Text> musicText, effectsText;                    ///< 0 to 100
    std::array<Ref<Button>, toggleCount> toggles;        ///< their colours show the state
    std::array<Ref<Text>, toggleCount> toggleCaptions;   ///< "ON" / "OFF" and the steering choice
    std::array<Ref<Button>, bindingSlots> bindings;      ///< action * 3 + column
    std::array<Ref<Text>, bindingSlots> bindingCaptions; ///< the key's name, or "PRESS A KEY"
    Ref<Text> keysNote; ///< how the keys work, or which action a binding just took its key from

    void awake() override { Instance.claim(*this); }
    /// Reads the stored settings onto the page and applies the sound mix.
    void start() override;

    void OpenPlayerSettings();
    void ClosePlayerSettings();
    void OpenKeyBindings();
    void CloseKeyBindings();
    void SensitivitySlider(float value);
    void MusicSlider(float value);
    void EffectsSlider(float value);
    /// Flips toggle number `which` (a `ToggleKind`).
    void Toggle(float which);
    /// Waits for the key or pad button of binding slot `slot` (action * 3 + column).
    void ListenForBinding(float slot);

    /// The slot waiting for a key or pad button, or -1.
    int listening() const { return listening_; }
    /// Whether the slot waiting is a pad button's.
    bool listeningForPad() const { return listening_ >= 0 && listening_ % bindingColumns == 2; }
    /// The front end's key `name` for the waiting slot; false when it cannot be bound (the slot
    /// keeps waiting) or nothing waits.
    bool takeKey(std::string_view name);
    bool takePadButton(std::string_view name);
    /// Stops waiting; the binding stays as it was.
    void cancelListening();
    /// The binding button of the waiting slot, or nullptr.
    Button* listeningButton() const { return listening_ >= 0 ? bindings[size_t(listening_)].get() : nullptr; }
    /// What the keys note says when no binding moved a key.
    static constexpr const char* keysHelp = "Escape always goes back; Tab and Enter move and press.";

    const PlayerSettings& settings() const { return settings_; }
    Operations operations() const override;
    void fields(FieldVisitor& v) override;

private:
    void store();
    void show();
    /// Binds `bound` (a key, or with `pad` a pad button) to the waiting slot, saying which
    /// action's slot lost it.
    void bindListening(int bound, bool pad);
    PlayerSettings settings_;
    int listening_ = -1;
    std::string movedNote_; ///< the keys note after a binding took a key from another action
};

} // namespace zv
