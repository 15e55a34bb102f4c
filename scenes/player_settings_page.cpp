// The settings page over the whole menu: steering, sound and vibration, visibility, and KEYS AND
// PAD, which opens a page of its own over it with a row per action, its two keys and its pad
// button (left out where the device has no keys). Opened by MORE on the settings panel, closed by
// DONE (or Escape, which presses the "Close" button of whatever is on top). The rows are a
// fingertip and a little apart; the bottom 50 units stay free for the banner ad, which is drawn
// over everything.
#include "menus/player_settings_panel.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "progress/best_score.h"
#include "scenes/main_menu_parts.h"
#include "scenes/menu_widgets.h"

#include <cctype>
#include <string>

namespace zv::scenes {

using namespace ui;

namespace {

constexpr float kLabelX = 16;   ///< left edge of the row labels
constexpr float kControlX = 66; ///< the controls' centre, right of the middle
constexpr float kRow = 46;      ///< from one row of controls to the next

void heading(World& world, GameObject& page, const char* name, const char* text, float y) {
    label(world, page, name, text, {{0, 1}, {kLabelX + 110, y}, {220, 20}}, 13, gold).align = TextAlign::Left;
}

void rowLabel(World& world, GameObject& page, const std::string& name, const char* text, float y) {
    label(world, page, name, text, {{0, 1}, {kLabelX + 60, y}, {120, 22}}, 14).align = TextAlign::Left;
}

/// A slider row: label, slider and the value shown right of it.
void sliderRow(World& world, GameObject& page, PlayerSettingsPanel& panel, const char* name, const char* text,
               float y, float low, float high, Ref<Slider>& slider, Ref<Text>& shown) {
    rowLabel(world, page, std::string(name) + "Label", text, y);
    Slider& s = widget<Slider>(world, page, std::string(name) + "Slider",
                               {{0.5f, 1}, {kControlX - 24, y}, {150, 14}});
    s.minValue = low;
    s.maxValue = high;
    s.onValueChanged.push_back(Binding{Ref<Component>(panel), std::string(name) + "Slider", 0, true});
    slider = s;
    shown = label(world, page, std::string(name) + "Text", "", {{1, 1}, {-30, y}, {48, 22}}, 15, gold);
}

/// A toggle row: label and a button whose caption and colour say the state.
void toggleRow(World& world, GameObject& page, PlayerSettingsPanel& panel,
               PlayerSettingsPanel::ToggleKind kind, const char* name, const char* text, float y) {
    rowLabel(world, page, std::string(name) + "Label", text, y);
    Button& b = button(world, page, name, panel, "Toggle", "", {{0.5f, 1}, {kControlX, y}, {170, 32}},
                       buttonGrey, 14);
    b.onClick.front().number = float(kind);
    panel.toggles[size_t(kind)] = b;
    Text& caption = label(world, b.object(), "Caption", "", {{0.5f, 0.5f}, {0, 0}, {170, 32}}, 14);
    caption.bold = true;
    panel.toggleCaptions[size_t(kind)] = caption;
}

/// The keys and pad over the settings page: a row per action, two keys and a pad button; a press
/// waits for the next key.
void addKeyBindingsPage(World& world, GameObject& settingsPage, PlayerSettingsPanel& panel) {
    Panel& backdrop = ui::panel(world, settingsPage, "KeyBindingsPanel", {{0.5f, 0.5f}, {0, 0}, {360, 640}},
                                {0.03f, 0.05f, 0.1f, 1});
    backdrop.cornerRadius = 0;
    GameObject& page = backdrop.object();
    label(world, page, "Title", "KEYS AND PAD", {{0.5f, 1}, {0, -28}, {240, 34}}, 26).bold = true;
    // Each binding button is wide enough for its prompt ("PRESS A BUTTON") with room at both ends.
    constexpr float bindingWidth = 88;
    const float columnX[PlayerSettingsPanel::bindingColumns] = {-56, 36, 128};
    const char* columnNames[PlayerSettingsPanel::bindingColumns] = {"Key", "Key2", "Pad"};
    const char* columnTitles[PlayerSettingsPanel::bindingColumns] = {"KEY", "2ND KEY", "PAD"};
    for (int c = 0; c < PlayerSettingsPanel::bindingColumns; ++c)
        label(world, page, std::string(columnNames[c]) + "Column", columnTitles[c],
              {{0.5f, 1}, {columnX[c], -66}, {bindingWidth, 18}}, 11);
    for (int a = 0; a < steerActionCount; ++a) {
        const float y = -100 - kRow * float(a);
        const std::string action(actionName(SteerAction(a)));
        std::string shown = action;
        for (char& ch : shown) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        label(world, page, action + "Label", shown, {{0, 1}, {kLabelX + 30, y}, {60, 22}}, 13).align =
            TextAlign::Left;
        for (int c = 0; c < PlayerSettingsPanel::bindingColumns; ++c) {
            const int slot = a * PlayerSettingsPanel::bindingColumns + c;
            Button& b =
                button(world, page, "Bind" + std::string(columnNames[c]) + action, panel, "ListenForBinding",
                       "", {{0.5f, 1}, {columnX[c], y}, {bindingWidth, 34}}, buttonGrey);
            b.onClick.front().number = float(slot);
            Text& caption =
                label(world, b.object(), "Caption", "", {{0.5f, 0.5f}, {0, 0}, {bindingWidth, 34}}, 12);
            caption.bold = true;
            panel.bindings[size_t(slot)] = b;
            panel.bindingCaptions[size_t(slot)] = caption;
        }
    }
    panel.keysNote = label(world, page, "KeysNote", PlayerSettingsPanel::keysHelp,
                           {{0.5f, 1}, {0, -100 - kRow * steerActionCount}, {330, 18}}, 11);
    button(world, page, "CloseKeyBindings", panel, "CloseKeyBindings", "DONE", {{0.5f, 0}, {0, 78}, {160, 36}},
           buttonGreen);
    page.setActive(false);
    panel.keysPage = page;
}

} // namespace

GameObject& addPlayerSettingsPage(World& world, GameObject& root, PlayerSettingsPanel& panel) {
    Panel& backdrop = ui::panel(world, root, "PlayerSettingsPanel", {{0.5f, 0.5f}, {0, 0}, {360, 640}},
                                {0.03f, 0.05f, 0.1f, 1});
    backdrop.cornerRadius = 0;
    GameObject& page = backdrop.object();
    label(world, page, "Title", "SETTINGS", {{0.5f, 1}, {0, -28}, {200, 34}}, 26).bold = true;

    float y = -58;
    heading(world, page, "SteeringHeading", "STEERING", y);
    sliderRow(world, page, panel, "Sensitivity", "DRAG", y -= 30, PlayerSettings::minSensitivity,
              PlayerSettings::maxSensitivity, panel.sensitivitySlider, panel.sensitivityText);
    toggleRow(world, page, panel, PlayerSettingsPanel::SteerToward, "SteerMode", "FLY", y -= kRow);

    heading(world, page, "SoundHeading", "SOUND AND VIBRATION", y -= 30);
    sliderRow(world, page, panel, "Music", "MUSIC", y -= 30, 0, 1, panel.musicSlider, panel.musicText);
    sliderRow(world, page, panel, "Effects", "EFFECTS", y -= kRow, 0, 1, panel.effectsSlider,
              panel.effectsText);
    toggleRow(world, page, panel, PlayerSettingsPanel::Mute, "MuteSwitch", "MUTE", y -= kRow);
    toggleRow(world, page, panel, PlayerSettingsPanel::Vibration, "VibrationSwitch", "VIBRATION", y -= kRow);

    heading(world, page, "VisibilityHeading", "VISIBILITY", y -= 30);
    toggleRow(world, page, panel, PlayerSettingsPanel::Contrast, "HighContrastSwitch", "CONTRAST", y -= 30);
    toggleRow(world, page, panel, PlayerSettingsPanel::Flashing, "ReducedFlashingSwitch", "CALM FX", y -= kRow);

    panel.keysButton = button(world, page, "KeyBindings", panel, "OpenKeyBindings", "KEYS AND PAD",
                              {{0.5f, 1}, {0, y -= kRow + 4}, {200, 34}}, buttonBlue, 15)
                           .object();
    button(world, page, "ClosePlayerSettings", panel, "ClosePlayerSettings", "DONE",
           {{0.5f, 0}, {0, 78}, {160, 36}}, buttonGreen);
    addKeyBindingsPage(world, page, panel);
    page.setActive(false);
    panel.page = page;
    return page;
}

Text& ui::bestScoreLine(World& world, GameObject& parent, Place at, float fontSize) {
    Text& line = label(world, parent, "BestScore", "Best 0", at, fontSize, gold);
    line.object().add<BestScoreLine>().label = line;
    return line;
}

} // namespace zv::scenes
