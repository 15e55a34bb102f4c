#include "progress/player_settings.h"

#include "platform/prefs.h"
#include "platform/world.h"
#include "progress/prefs_keys.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// Indexed by the action's number, so the order must match SteerAction. The names also end the
// store keys of the bindings: changing one orphans what was saved under it.
constexpr std::string_view kActionNames[steerActionCount] = {"Left", "Right", "Down", "Up", "Pause"};

// The store keeps positions in this table (0 is "Left", 13 is "A"), so inserting or reordering
// entries would change the meaning of saved bindings. New names belong at the end.
constexpr std::string_view kKeys[] = {
    "Left",       "Right",       "Down",     "Up",       "Escape",   "Space",    "Backspace",
    "Left Shift", "Right Shift", "Keypad 2", "Keypad 4", "Keypad 6", "Keypad 8", "A",
    "B",          "C",           "D",        "E",        "F",        "G",        "H",
    "I",          "J",           "K",        "L",        "M",        "N",        "O",
    "P",          "Q",           "R",        "S",        "T",        "U",        "V",
    "W",          "X",           "Y",        "Z",        "0",        "1",        "2",
    "3",          "4",           "5",        "6",        "7",        "8",        "9"};

// Pad bindings are stored by position too, so the same rule on order holds here.
constexpr PadButtonName kPadButtons[] = {{"dpleft", "D-LEFT"},
                                         {"dpright", "D-RIGHT"},
                                         {"dpdown", "D-DOWN"},
                                         {"dpup", "D-UP"},
                                         {"start", "START"},
                                         {"back", "BACK"},
                                         {"b", "B"},
                                         {"x", "X"},
                                         {"y", "Y"},
                                         {"leftshoulder", "LB"},
                                         {"rightshoulder", "RB"},
                                         {"leftstick", "L-STICK"},
                                         {"rightstick", "R-STICK"}};

// Returns the position of the first match, or -1. The nameOf argument lets one search serve both
// plain names and button records.
template <class T, size_t N> int indexIn(const T (&table)[N], std::string_view name, auto nameOf) {
    for (size_t i = 0; i < N; ++i)
        if (nameOf(table[i]) == name) return int(i);
    return -1;
}

std::string bindingKey(std::string_view prefix, SteerAction action) {
    return std::string(prefix) + std::string(actionName(action));
}

/// Reads one binding: the stored place when it names an entry of a table `size` long.
int readBinding(const Preferences& store, const std::string& key, int fallback, int size,
                std::string& problems) {
    // A binding that was never stored is normal and is not reported as a problem.
    if (!store.hasKey(key)) return fallback;
    const int v = store.getInt(key, fallback);
    // The unbound value is accepted beside real positions, so a slot cleared by a rebind stays
    // cleared after loading.
    if (v == PlayerSettings::unbound || (v >= 0 && v < size)) return v;
    problems += key + " = " + std::to_string(v) + " names no key; using the default\n";
    return fallback;
}

float readLevel(const Preferences& store, const keys::Key<float>& key, float low, float high,
                std::string& problems) {
    const std::string name(key.name);
    const float v = store.getFloat(name, key.fallback);
    // Both bounds are allowed. A value outside them is not clamped: a stored music volume of 1.5
    // gives the default, not 1. NaN and infinity are refused as well.
    if (std::isfinite(v) && v >= low && v <= high) return v;
    problems += name + " = " + std::to_string(v) + " is out of its range; using the default\n";
    return key.fallback;
}

bool readFlag(const Preferences& store, const keys::Key<int>& key) {
    return store.getInt(std::string(key.name), key.fallback) != 0;
}

} // namespace

std::string_view actionName(SteerAction action) { return kActionNames[int(action)]; }

std::span<const std::string_view> bindableKeys() { return kKeys; }
std::span<const PadButtonName> bindablePadButtons() { return kPadButtons; }

int keyIndex(std::string_view name) {
    return indexIn(kKeys, name, [](std::string_view k) { return k; });
}

int padButtonIndex(std::string_view name) {
    return indexIn(kPadButtons, name, [](const PadButtonName& b) { return b.name; });
}

// One row for each action, in SteerAction order, with its two key slots. Looking the positions up
// by name keeps the defaults right if the table changes.
std::array<std::array<int, 2>, steerActionCount> PlayerSettings::defaultKeys() {
    return {{{keyIndex("Left"), keyIndex("A")},
             {keyIndex("Right"), keyIndex("D")},
             {keyIndex("Down"), keyIndex("S")},
             {keyIndex("Up"), keyIndex("W")},
             {keyIndex("Escape"), unbound}}};
}

std::array<int, steerActionCount> PlayerSettings::defaultPad() {
    return {padButtonIndex("dpleft"), padButtonIndex("dpright"), padButtonIndex("dpdown"),
            padButtonIndex("dpup"), padButtonIndex("start")};
}

PlayerSettings PlayerSettings::load(const Preferences& store, std::string& problems) {
    problems.clear();
    PlayerSettings s;
    s.dragSensitivity = readLevel(store, keys::DragSensitivity, minSensitivity, maxSensitivity, problems);
    s.steerTowardFinger = readFlag(store, keys::SteerTowardFinger);
    s.musicVolume = readLevel(store, keys::MusicVolume, 0, 1, problems);
    s.effectsVolume = readLevel(store, keys::EffectsVolume, 0, 1, problems);
    s.muted = readFlag(store, keys::Muted);
    s.highContrast = readFlag(store, keys::HighContrast);
    s.reducedFlashing = readFlag(store, keys::ReducedFlashing);
    s.vibration = readFlag(store, keys::Vibration);
    for (int a = 0; a < steerActionCount; ++a) {
        const auto action = SteerAction(a);
        const int keyCount = int(std::size(kKeys));
        s.keys[a][0] =
            readBinding(store, bindingKey(keys::KeyPrefix, action), s.keys[a][0], keyCount, problems);
        s.keys[a][1] =
            readBinding(store, bindingKey(keys::SecondKeyPrefix, action), s.keys[a][1], keyCount, problems);
        s.pad[a] = readBinding(store, bindingKey(keys::PadPrefix, action), s.pad[a],
                               int(std::size(kPadButtons)), problems);
    }
    if (!problems.empty()) problems.pop_back();
    return s;
}

void PlayerSettings::save(Preferences& store) const {
    store.setFloat(std::string(keys::DragSensitivity.name), dragSensitivity);
    store.setInt(std::string(keys::SteerTowardFinger.name), steerTowardFinger ? 1 : 0);
    store.setFloat(std::string(keys::MusicVolume.name), musicVolume);
    store.setFloat(std::string(keys::EffectsVolume.name), effectsVolume);
    store.setInt(std::string(keys::Muted.name), muted ? 1 : 0);
    store.setInt(std::string(keys::HighContrast.name), highContrast ? 1 : 0);
    store.setInt(std::string(keys::ReducedFlashing.name), reducedFlashing ? 1 : 0);
    store.setInt(std::string(keys::Vibration.name), vibration ? 1 : 0);
    for (int a = 0; a < steerActionCount; ++a) {
        const auto action = SteerAction(a);
        store.setInt(bindingKey(keys::KeyPrefix, action), keys[a][0]);
        store.setInt(bindingKey(keys::SecondKeyPrefix, action), keys[a][1]);
        store.setInt(bindingKey(keys::PadPrefix, action), pad[a]);
    }
    store.save();
    ++revision;
}

// Neither load nor save calls this, so code that changes a volume has to apply it as well.
void applySoundSettings(World& world, const PlayerSettings& settings) {
    world.setGroupVolumes(settings.musicLevel(), settings.effectsLevel());
}

void PlayerSettings::bindKey(SteerAction action, int slot, int key) {
    if (key < 0 || key >= int(std::size(kKeys)) || slot < 0 || slot > 1) return;
    // Clearing comes first, so a key serves one slot at most and the new binding is not wiped.
    // From the defaults, giving "A" to Right's second slot leaves Left with only its arrow key.
    for (auto& pair : keys)
        for (int& k : pair)
            if (k == key) k = unbound;
    // The key that held this slot before is dropped, not swapped to the other action.
    keys[int(action)][size_t(slot)] = key;
}

void PlayerSettings::bindPadButton(SteerAction action, int button) {
    if (button < 0 || button >= int(std::size(kPadButtons))) return;
    // An action has a single pad button, so taking "start" for another action leaves Pause with
    // none until it is bound again.
    for (int& b : pad)
        if (b == button) b = unbound;
    pad[int(action)] = button;
}

} // namespace zv
