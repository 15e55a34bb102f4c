#include "menus/player_settings_panel.h"

#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/widgets.h"
#include "platform/world.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace zv {

namespace {

/// What differs between the toggles: the setting, and the captions of its two states.
struct ToggleRow {
    bool PlayerSettings::*field;
    const char* on;
    const char* off;
};
constexpr ToggleRow kToggles[PlayerSettingsPanel::toggleCount] = {
    {&PlayerSettings::steerTowardFinger, "TOWARD FINGER", "WITH FINGER"},
    {&PlayerSettings::muted, "ON", "OFF"},
    {&PlayerSettings::highContrast, "ON", "OFF"},
    {&PlayerSettings::reducedFlashing, "ON", "OFF"},
    {&PlayerSettings::vibration, "ON", "OFF"},
};

constexpr Color kOnColour{0.18f, 0.62f, 0.3f, 1};
constexpr Color kOffColour{0.32f, 0.35f, 0.4f, 1};
constexpr Color kListeningColour{0.85f, 0.55f, 0.1f, 1};

// Rounds to the nearest whole number, so a level of 0.456 reads "46".
std::string percent(float level) { return std::to_string(std::lround(level * 100)); }

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

void PlayerSettingsPanel::start() {
    std::string problems;
    settings_ = PlayerSettings::load(prefs(), problems);
    // Problems met while loading are only logged; the page goes on with the settings that load
    // returned.
    if (!problems.empty()) log().error("Settings: " + problems);
    // Nothing is stored at start, so the mix has to be applied here for the saved volumes and mute
    // to take effect.
    applySoundSettings(world(), settings_);
    show();
}

void PlayerSettingsPanel::OpenPlayerSettings() {
    listening_ = -1;
    movedNote_.clear();
    show();
    page->setActive(true);
}

void PlayerSettingsPanel::ClosePlayerSettings() {
    listening_ = -1;
    show();
    if (GameObject* keys = keysPage.get()) keys->setActive(false);
    page->setActive(false);
}

void PlayerSettingsPanel::OpenKeyBindings() {
    listening_ = -1;
    show();
    if (GameObject* keys = keysPage.get()) keys->setActive(true);
}

void PlayerSettingsPanel::CloseKeyBindings() {
    listening_ = -1;
    show();
    if (GameObject* keys = keysPage.get()) keys->setActive(false);
}

// A slider value of 1.27 is kept as 1.3, and the redraw in store moves the handle there as well.
void PlayerSettingsPanel::SensitivitySlider(float value) {
    // Steps of a tenth, so the label tells exactly what is kept.
    settings_.dragSensitivity = std::clamp(std::round(value * 10) / 10, PlayerSettings::minSensitivity,
                                           PlayerSettings::maxSensitivity);
    store();
}

void PlayerSettingsPanel::MusicSlider(float value) {
    settings_.musicVolume = std::clamp(value, 0.0f, 1.0f);
    store();
}

void PlayerSettingsPanel::EffectsSlider(float value) {
    settings_.effectsVolume = std::clamp(value, 0.0f, 1.0f);
    store();
}

void PlayerSettingsPanel::Toggle(float which) {
    const int i = int(std::lround(which));
    if (i < 0 || i >= toggleCount || (i == Vibration && !device().canVibrate())) return;
    bool& flag = settings_.*kToggles[i].field;
    flag = !flag;
    store();
}

void PlayerSettingsPanel::ListenForBinding(float slot) {
    const int s = int(std::lround(slot));
    listening_ = s >= 0 && s < bindingSlots && s != listening_ ? s : -1;
    movedNote_.clear();
    show();
}

bool PlayerSettingsPanel::takeKey(std::string_view name) {
    if (listening_ < 0 || listeningForPad()) return false;
    const int key = keyIndex(name);
    if (key < 0) return false;
    bindListening(key, false);
    return true;
}

void PlayerSettingsPanel::bindListening(int bound, bool pad) {
    const SteerAction action = SteerAction(listening_ / bindingColumns);
    movedNote_.clear();
    for (int other = 0; other < steerActionCount; ++other) {
        const bool had = pad ? settings_.pad[size_t(other)] == bound
                             : std::find(settings_.keys[size_t(other)].begin(), settings_.keys[size_t(other)].end(),
                                         bound) != settings_.keys[size_t(other)].end();
        if (!had || other == int(action)) continue;
        std::string shown = pad ? std::string(bindablePadButtons()[size_t(bound)].shown)
                                : std::string(bindableKeys()[size_t(bound)]);
        movedNote_ = shown + " moved from " + upper(actionName(SteerAction(other))) + " to " + upper(actionName(action));
    }
    if (pad)
        settings_.bindPadButton(action, bound);
    else
        settings_.bindKey(action, listening_ % bindingColumns, bound);
    listening_ = -1;
    store();
}

bool PlayerSettingsPanel::takePadButton(std::string_view name) {
    if (!listeningForPad()) return false;
    const int button = padButtonIndex(name);
    if (button < 0) return false;
    bindListening(button, true);
    return true;
}

void PlayerSettingsPanel::cancelListening() {
    listening_ = -1;
    show();
}

void PlayerSettingsPanel::store() {
    settings_.save(prefs());
    applySoundSettings(world(), settings_);
    show();
}

void PlayerSettingsPanel::show() {
    char label[16];
    std::snprintf(label, sizeof label, "%.1fx", double(settings_.dragSensitivity));
    if (Text* t = sensitivityText.get()) t->text = label;
    if (Slider* s = sensitivitySlider.get()) s->setValueWithoutNotify(settings_.dragSensitivity);
    if (Slider* s = musicSlider.get()) s->setValueWithoutNotify(settings_.musicVolume);
    if (Slider* s = effectsSlider.get()) s->setValueWithoutNotify(settings_.effectsVolume);
    if (Text* t = musicText.get()) t->text = percent(settings_.musicVolume);
    if (Text* t = effectsText.get()) t->text = percent(settings_.effectsVolume);
    // Keys are bound on a page of their own, where the device has keys to bind.
    if (GameObject* button = keysButton.get()) button->setActive(device().hasKeys());
    for (int i = 0; i < toggleCount; ++i) {
        // A device that cannot vibrate shows vibration off and keeps the stored choice.
        const bool usable = i != Vibration || device().canVibrate();
        const bool on = usable && settings_.*kToggles[i].field;
        if (Text* t = toggleCaptions[size_t(i)].get()) t->text = on ? kToggles[i].on : kToggles[i].off;
        // The steering choice has no off state: both read as a plain choice.
        if (Button* b = toggles[size_t(i)].get()) {
            b->color = on && i != SteerToward ? kOnColour : kOffColour;
            b->interactable = usable;
        }
    }
    const auto keyNames = bindableKeys();
    const auto padNames = bindablePadButtons();
    for (int slot = 0; slot < bindingSlots; ++slot) {
        const int action = slot / bindingColumns, column = slot % bindingColumns;
        const int bound =
            column < 2 ? settings_.keys[size_t(action)][size_t(column)] : settings_.pad[size_t(action)];
        std::string caption = bound == PlayerSettings::unbound ? std::string("-")
                              : column < 2                     ? std::string(keyNames[size_t(bound)])
                                                               : std::string(padNames[size_t(bound)].shown);
        const bool asking = slot == listening_;
        if (asking) caption = column < 2 ? "PRESS A KEY" : "PRESS A BUTTON";
        if (Text* t = bindingCaptions[size_t(slot)].get()) {
            t->text = caption;
            // The prompt is longer than a key's name: smaller and plain, so it fits on one line.
            t->fontSize = asking ? (column < 2 ? 10.0f : 9.0f) : 12.0f;
            t->bold = !asking;
        }
        if (Button* b = bindings[size_t(slot)].get())
            b->color = slot == listening_ ? kListeningColour : kOffColour;
    }
    if (Text* t = keysNote.get()) {
        t->text = movedNote_.empty() ? keysHelp : movedNote_;
        t->color = movedNote_.empty() ? Color{1, 1, 1, 1} : kListeningColour;
    }
}

Operations PlayerSettingsPanel::operations() const {
    static const Operation ops[] = {
        ZV_OP(PlayerSettingsPanel, OpenPlayerSettings), ZV_OP(PlayerSettingsPanel, ClosePlayerSettings),
        ZV_OP(PlayerSettingsPanel, SensitivitySlider),  ZV_OP(PlayerSettingsPanel, MusicSlider),
        ZV_OP(PlayerSettingsPanel, EffectsSlider),      ZV_OP(PlayerSettingsPanel, Toggle),
        ZV_OP(PlayerSettingsPanel, ListenForBinding),   ZV_OP(PlayerSettingsPanel, OpenKeyBindings),
        ZV_OP(PlayerSettingsPanel, CloseKeyBindings)};
    return ops;
}

void PlayerSettingsPanel::fields(FieldVisitor& v) {
    v("page", page)("keysPage", keysPage)("keysButton", keysButton);
    v("sensitivitySlider", sensitivitySlider)("sensitivityText", sensitivityText);
    v("musicSlider", musicSlider)("effectsSlider", effectsSlider)("musicText", musicText);
    v("effectsText", effectsText)("toggles", toggles)("toggleCaptions", toggleCaptions);
    v("bindings", bindings)("bindingCaptions", bindingCaptions)("keysNote", keysNote);
}

} // namespace zv
