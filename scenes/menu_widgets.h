#pragma once
// Widget builders shared by the splash, the main menu and the shop: every widget is placed by an
// anchor in its parent, an offset and a size on the 360 x 640 canvas.

#include "platform/math.h"

#include <string>

namespace zv {
class World;
class GameObject;
class Component;
class Button;
class Text;
class Panel;
} // namespace zv

namespace zv::scenes::ui {

inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color gold{1.0f, 0.82f, 0.25f, 1};
inline constexpr Color panelBlue{0.05f, 0.08f, 0.15f, 0.92f};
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

/// A panel called `name` under `parent`.
Panel& panel(World& world, GameObject& parent, const std::string& name, Place at, Color color = panelBlue);
/// A text label.
Text& label(World& world, GameObject& parent, const std::string& name, const std::string& text, Place at,
            float fontSize = 20, Color color = white);
/// A button called `name`, bound to `operation` of `target`, with a caption (none when empty).
Button& button(World& world, GameObject& parent, const std::string& name, Component& target,
               const std::string& operation, const std::string& caption, Place at, Color color = buttonBlue);
/// A square button with an icon and no caption.
Button& iconButton(World& world, GameObject& parent, const std::string& name, Component& target,
                   const std::string& operation, const std::string& icon, Place at, Color color = buttonBlue);
/// A full-screen root for a scene's widgets, without a backdrop of its own.
GameObject& canvas(World& world, const std::string& name);

} // namespace zv::scenes::ui
