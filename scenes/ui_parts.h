#pragma once
// Small builders for scene data made of widgets: a widget placed in its parent, a backdrop panel,
// a label, a button with a caption bound to an operation, a one-line text entry.

#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"

#include <string>

namespace zv::scenes::ui {

constexpr Color white{1, 1, 1, 1};
constexpr Color gold{1.0f, 0.82f, 0.25f, 1};
constexpr Color panelBlue{0.05f, 0.08f, 0.15f, 0.95f};
constexpr Color buttonBlue{0.16f, 0.45f, 0.85f, 1};
constexpr Color buttonGreen{0.2f, 0.65f, 0.3f, 1};
constexpr Color buttonGrey{0.35f, 0.38f, 0.45f, 1};

/// Where and how big a widget is: anchor in the parent (0..1), offset and size in canvas units.
struct Place {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 offset{0, 0};
    Vec2 size{100, 40};
};

template <class W> W& widget(World& world, GameObject& parent, const std::string& name, Place at) {
    W& w = world.create(name, &parent).add<W>();
    w.anchor = at.anchor;
    w.offset = at.offset;
    w.size = at.size;
    return w;
}

inline GameObject& panel(World& world, GameObject& parent, const std::string& name, Place at,
                         Color color = panelBlue) {
    Panel& p = widget<Panel>(world, parent, name, at);
    p.color = color;
    return p.object();
}

inline Text& label(World& world, GameObject& parent, const std::string& name, const std::string& text,
                   Place at, float fontSize = 20, Color color = white) {
    Text& t = widget<Text>(world, parent, name, at);
    t.text = text;
    t.fontSize = fontSize;
    t.color = color;
    return t;
}

/// A button named after `operation`, bound to it on `target`, with a caption.
inline Button& button(World& world, GameObject& parent, Component& target, const std::string& operation,
                      const std::string& caption, Place at, Color color = buttonBlue) {
    Button& b = widget<Button>(world, parent, operation, at);
    b.color = color;
    b.bind(target, operation);
    Text& t = label(world, b.object(), "Caption", caption, {{0.5f, 0.5f}, {0, 0}, at.size}, 18);
    t.bold = true;
    return b;
}

inline InputField& inputField(World& world, GameObject& parent, const std::string& name,
                              const std::string& placeholder, Place at) {
    InputField& f = widget<InputField>(world, parent, name, at);
    f.placeholder = placeholder;
    return f;
}

} // namespace zv::scenes::ui
