// The settings page over the whole menu: steering, sound, visibility, then a row per action with
// its two keys and its pad button. Opened by MORE on the settings panel, closed by DONE (or
// Escape, which presses the "Close" button of whatever is on top). The bottom 50 units stay free
// for the banner ad, which is drawn over everything.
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
    Button& b = button(world, page, name, panel, "Toggle", "", {{0.5f, 1}, {kControlX, y}, {170, 28}},
                       buttonGrey, 14);
    b.onClick.front().number = float(kind);
    panel.toggles[size_t(kind)] = b;
    Text& caption = label(world, b.object(), "Caption", "", {{0.5f, 0.5f}, {0, 0}, {170, 28}}, 14);
    caption.bold = true;
    panel.toggleCaptions[size_t(kind)] = caption;
}

} // namespace

GameObject& addPlayerSettingsPage(World& world, GameObject& root, PlayerSettingsPanel& panel) {
    Panel& backdrop = ui::panel(world, root, "PlayerSettingsPanel", {{0.5f, 0.5f}, {0, 0}, {360, 640}},
                                {0.03f, 0.05f, 0.1f, 1});
    backdrop.cornerRadius = 0;
    GameObject& page = backdrop.object();
    label(world, page, "Title", "SETTINGS", {{0.5f, 1}, {0, -28}, {200, 34}}, 26).bold = true;

    heading(world, page, "SteeringHeading", "STEERING", -58);
    sliderRow(world, page, panel, "Sensitivity", "DRAG", -86, PlayerSettings::minSensitivity,
              PlayerSettings::maxSensitivity, panel.sensitivitySlider, panel.sensitivityText);
    toggleRow(world, page, panel, PlayerSettingsPanel::SteerToward, "SteerMode", "FLY", -118);

    heading(world, page, "SoundHeading", "SOUND", -146);
    sliderRow(world, page, panel, "Music", "MUSIC", -172, 0, 1, panel.musicSlider,
              panel.musicText);
    sliderRow(world, page, panel, "Effects", "EFFECTS", -202, 0, 1, panel.effectsSlider,
              panel.effectsText);
    toggleRow(world, page, panel, PlayerSettingsPanel::Mute, "MuteSwitch", "MUTE", -234);

    heading(world, page, "VisibilityHeading", "VISIBILITY", -262);
    toggleRow(world, page, panel, PlayerSettingsPanel::Contrast, "HighContrastSwitch", "CONTRAST", -290);
    toggleRow(world, page, panel, PlayerSettingsPanel::Flashing, "ReducedFlashingSwitch", "CALM FX", -322);

    // Keys and pad: a row per action, two keys and a pad button; a press waits for the next key.
    // The heading has a line of its own, the columns' titles one under it.
    heading(world, page, "KeysHeading", "KEYS AND PAD", -348);
    // Each binding button is wide enough for its prompt ("PRESS A BUTTON") with room at both ends.
    constexpr float bindingWidth = 88;
    const float columnX[PlayerSettingsPanel::bindingColumns] = {-56, 36, 128};
    const char* columnNames[PlayerSettingsPanel::bindingColumns] = {"Key", "Key2", "Pad"};
    const char* columnTitles[PlayerSettingsPanel::bindingColumns] = {"KEY", "2ND KEY", "PAD"};
    for (int c = 0; c < PlayerSettingsPanel::bindingColumns; ++c)
        label(world, page, std::string(columnNames[c]) + "Column", columnTitles[c],
              {{0.5f, 1}, {columnX[c], -368}, {bindingWidth, 18}}, 11);
    for (int a = 0; a < steerActionCount; ++a) {
        const float y = -392 - 28 * float(a);
        const std::string action(actionName(SteerAction(a)));
        std::string shown = action;
        for (char& ch : shown) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        label(world, page, action + "Label", shown, {{0, 1}, {kLabelX + 30, y}, {60, 22}}, 13).align =
            TextAlign::Left;
        for (int c = 0; c < PlayerSettingsPanel::bindingColumns; ++c) {
            const int slot = a * PlayerSettingsPanel::bindingColumns + c;
            Button& b =
                button(world, page, "Bind" + std::string(columnNames[c]) + action, panel, "ListenForBinding",
                       "", {{0.5f, 1}, {columnX[c], y}, {bindingWidth, 24}}, buttonGrey);
            b.onClick.front().number = float(slot);
            Text& caption =
                label(world, b.object(), "Caption", "", {{0.5f, 0.5f}, {0, 0}, {bindingWidth, 24}}, 12);
            caption.bold = true;
            panel.bindings[size_t(slot)] = b;
            panel.bindingCaptions[size_t(slot)] = caption;
        }
    }
    panel.keysNote = label(world, page, "KeysNote", PlayerSettingsPanel::keysHelp, {{0.5f, 0}, {0, 108}, {330, 18}}, 11);
    button(world, page, "ClosePlayerSettings", panel, "ClosePlayerSettings", "DONE",
           {{0.5f, 0}, {0, 78}, {160, 36}}, buttonGreen);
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
