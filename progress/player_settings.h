#pragma once
// The player's own settings, kept in the preferences store beside the progress: how the drag
// steers, which keys and pad buttons steer and pause, the sound mix and the visibility aids. Every
// front end reads the same keys (the window's keys and pad, the headless runner's steering and
// pictures), so a setting made in one holds in the others.
//
// Keys and pad buttons are kept as places in the tables below, never as a front end's own codes:
// the names are the ones the desktop's input library gives its keys, so the window can turn them
// into its codes and back without a table of its own.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zv {

class Preferences;
class World;

/// What a key or pad button can be bound to.
enum class SteerAction { Left, Right, Down, Up, Pause };
inline constexpr int steerActionCount = 5;

/// The action's name in the store and on the panel ("Left", "Pause").
std::string_view actionName(SteerAction action);

/// A bindable pad button: the input library's name and what the panel shows.
struct PadButtonName {
    std::string_view name;
    std::string_view shown;
};

/// The keys a player may bind (not Tab or Enter: they move about and press in every panel).
std::span<const std::string_view> bindableKeys();
/// The pad buttons a player may bind (not A: it presses in every panel).
std::span<const PadButtonName> bindablePadButtons();
/// The place of a key or pad button in its table, or -1.
int keyIndex(std::string_view name);
int padButtonIndex(std::string_view name);

struct PlayerSettings {
    static constexpr float minSensitivity = 0.5f;
    static constexpr float maxSensitivity = 2.0f;
    static constexpr int unbound = -1;

    float dragSensitivity = 1;      ///< times the aircraft's own pixels-to-units factor
    bool steerTowardFinger = false; ///< false: the plane moves as the finger moves (relative)
    /// Two keys per action (places in `bindableKeys`, or `unbound`).
    std::array<std::array<int, 2>, steerActionCount> keys = defaultKeys();
    /// One pad button per action (a place in `bindablePadButtons`, or `unbound`).
    std::array<int, steerActionCount> pad = defaultPad();
    float musicVolume = 1; ///< 0 to 1
    float effectsVolume = 1;
    bool muted = false;
    bool highContrast = false;    ///< the colour-blind-safe bullet palette
    bool reducedFlashing = false; ///< a gentle hit blink and dimmer explosions
    bool vibration = true;        ///< a short buzz when a life is lost, where the device can

    /// The arrows and WASD steer, Escape pauses; the d-pad steers and Start pauses.
    static std::array<std::array<int, 2>, steerActionCount> defaultKeys();
    static std::array<int, steerActionCount> defaultPad();

    /// The settings in `store`. A value out of its range or naming no key is left at its default
    /// and said in `problems` (one line each; empty when all was well).
    static PlayerSettings load(const Preferences& store, std::string& problems);
    /// Writes every setting into `store` (a setting equal to what is stored changes nothing).
    void save(Preferences& store) const;

    /// Binds `key` (a place in `bindableKeys`) to `slot` of `action`; a key does one thing, so
    /// any other slot holding it lets it go.
    void bindKey(SteerAction action, int slot, int key);
    void bindPadButton(SteerAction action, int button);

    /// The volumes the sound groups play at, muting included.
    float musicLevel() const { return muted ? 0 : musicVolume; }
    float effectsLevel() const { return muted ? 0 : effectsVolume; }

    /// Counts every `save` in this process: a front end that keeps a copy reloads when it moved.
    static inline uint64_t revision = 0;

    bool operator==(const PlayerSettings&) const = default;
};

/// Sets the world's sound mix from `settings`: the music and effects groups, muting included.
void applySoundSettings(World& world, const PlayerSettings& settings);

} // namespace zv
