#pragma once
// Every key the game keeps in the preferences store, with its type and its default on read.
// This is the game's only persistent format: keys are case-sensitive and never renamed.

#include <string>
#include <string_view>

namespace zv::keys {

/// A store key of a fixed type and read default.
template <class T> struct Key {
    std::string_view name;
    T fallback;
};

inline constexpr Key<int> Coins{"Coins", 0};                  ///< the coin balance
inline constexpr Key<int> Score{"Score", 0};                  ///< the score of the latest level run
inline constexpr Key<int> AdsLimit{"AdsLimit", 0};            ///< rewarded grants taken; refused from 5 on
inline constexpr Key<int> Gems{"Gems", 0};                    ///< raised by the shop's reward button
inline constexpr Key<int> Init{"init", 0};                    ///< presence only: starting coins granted
inline constexpr Key<float> Init1{"init1", 0.0f};             ///< presence only: default volume stored
inline constexpr Key<float> VolumeValue{"VolumeValue", 0.0f}; ///< the global sound volume
inline constexpr Key<int> SelectedSkin{"SelectedSkin", 0};    ///< index of the selected plane skin
inline constexpr Key<int> SelectedMapsSkin{"SelectedMapsSkin", 0}; ///< index of the selected map

inline constexpr Key<int> BestScore{"BestScore", 0}; ///< the best level score ever reached
/// The coins the level's multiplier just paid, for the main menu to say when it opens; 0: none.
inline constexpr Key<int> CoinsGranted{"CoinsGranted", 0};

// The player's settings (read and written by progress/player_settings.h).
inline constexpr Key<float> DragSensitivity{"DragSensitivity", 1.0f}; ///< 0.5 to 2; 1 is one to one
inline constexpr Key<int> SteerTowardFinger{"SteerTowardFinger", 0}; ///< 1: the plane flies toward the finger
inline constexpr Key<float> MusicVolume{"MusicVolume", 1.0f};        ///< 0 to 1, times the global volume
inline constexpr Key<float> EffectsVolume{"EffectsVolume", 1.0f};    ///< 0 to 1, times the global volume
inline constexpr Key<int> Muted{"Muted", 0};                         ///< 1: no sound at all
inline constexpr Key<int> HighContrast{"HighContrast", 0};       ///< 1: the colour-blind-safe bullet palette
inline constexpr Key<int> ReducedFlashing{"ReducedFlashing", 0}; ///< 1: a gentle hit blink and explosions
inline constexpr Key<int> Vibration{"Vibration", 1};             ///< 1: a short buzz when a life is lost
inline constexpr Key<int> HintShown{"HintShown", 0};             ///< 1: the first-run steering hint was taken

// The desktop window's placement, kept by the window front end.
inline constexpr Key<int> WindowWidth{"WindowWidth", 0}; ///< the windowed size; 0: none kept
inline constexpr Key<int> WindowHeight{"WindowHeight", 0};
inline constexpr Key<int> WindowFullscreen{"WindowFullscreen", 0}; ///< 1: the window fills the display

/// Bindings: prefix + action name ("Key_Left", "Key2_Pause", "Pad_Up"); the value is a place in
/// the table of bindable keys or pad buttons (progress/player_settings.h).
inline constexpr std::string_view KeyPrefix = "Key_";
inline constexpr std::string_view SecondKeyPrefix = "Key2_";
inline constexpr std::string_view PadPrefix = "Pad_";

/// Unlock flags: prefix + catalogue index in plain decimal ("Skin_0", "MapsSkin_12"); 1 means unlocked.
inline constexpr std::string_view SkinPrefix = "Skin_";
inline constexpr std::string_view MapsSkinPrefix = "MapsSkin_";
inline constexpr int UnlockFallback = 0;

/// The unlock key of item `index` of the catalogue with `prefix`.
inline std::string unlockKey(std::string_view prefix, int index) {
    return std::string(prefix) + std::to_string(index);
}

} // namespace zv::keys
