#pragma once
// Builders shared by every scene (the splash, the menus, the shop, the level and the online
// windows): widgets, each placed by an anchor in its parent, an offset and a size on the 360 x 640
// canvas, and the sources of a sound bank.

#include "platform/math.h"
#include "platform/object.h"
#include "platform/world.h"

#include <string>

namespace zv {
class Component;
class Button;
class Text;
class Panel;
class InputField;
class AudioSource;
} // namespace zv

namespace zv::scenes::ui {

inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color gold{1.0f, 0.82f, 0.25f, 1};
inline constexpr Color panelBlue{0.05f, 0.08f, 0.15f, 1};
inline constexpr Color buttonBlue{0.16f, 0.45f, 0.85f, 1};
inline constexpr Color buttonGreen{0.2f, 0.65f, 0.3f, 1};
inline constexpr Color buttonGold{0.85f, 0.6f, 0.1f, 1};
inline constexpr Color buttonGrey{0.35f, 0.38f, 0.45f, 1};

/// Where and how big a widget is: anchor in the parent (0..1), offset and size in canvas units.
struct Place {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 offset{0, 0};
    Vec2 size{100, 40};
};

/// A widget of type `W` on a new object called `name` under `parent`, placed at `at`.
template <class W> W& widget(World& world, GameObject& parent, const std::string& name, Place at) {
    W& w = world.create(name, &parent).add<W>();
    w.anchor = at.anchor;
    w.offset = at.offset;
    w.size = at.size;
    return w;
}

/// A panel called `name` under `parent`.
Panel& panel(World& world, GameObject& parent, const std::string& name, Place at, Color color = panelBlue);
/// A text label.
Text& label(World& world, GameObject& parent, const std::string& name, const std::string& text, Place at,
            float fontSize = 20, Color color = white);
/// A button called `name`, bound to `operation` of `target`, with a bold caption of `captionSize`
/// (none when empty).
Button& button(World& world, GameObject& parent, const std::string& name, Component& target,
               const std::string& operation, const std::string& caption, Place at, Color color = buttonBlue,
               float captionSize = 18);
/// A square button with an icon and no caption.
Button& iconButton(World& world, GameObject& parent, const std::string& name, Component& target,
                   const std::string& operation, const std::string& icon, Place at, Color color = buttonBlue);
/// A text input showing `placeholder` while it is empty.
InputField& inputField(World& world, GameObject& parent, const std::string& name,
                       const std::string& placeholder, Place at);
/// An audio source playing `clip`, on a new object named after it under `bank`.
AudioSource& sound(World& world, GameObject& bank, const char* clip, bool loop = false);
/// The best score line ("Best 2,340"), called "BestScore"; it keeps the record in the store.
Text& bestScoreLine(World& world, GameObject& parent, Place at, float fontSize);
/// A full-screen root for a scene's widgets, without a backdrop of its own.
GameObject& canvas(World& world, const std::string& name);

} // namespace zv::scenes::ui
