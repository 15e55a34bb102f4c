/*
 * Shared builders for the menu and level screens. The widget helpers create a named widget under a
 * parent at a Place, set its look and return a reference, so the caller can adjust it further.
 * They build on each other: iconButton() goes through button(), which makes its caption with
 * label(). canvas() makes the root the widgets hang from, and sound() adds an audio source to a
 * bank object.
 */
#include "scenes/menu_widgets.h"

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/widgets.h"
#include "platform/world.h"

namespace zv::scenes::ui {

Panel& panel(World& world, GameObject& parent, const std::string& name, Place at, Color color) {
    Panel& p = widget<Panel>(world, parent, name, at);
    p.color = color;
    return p;
}

Text& label(World& world, GameObject& parent, const std::string& name, const std::string& text, Place at,
            float fontSize, Color color) {
    Text& t = widget<Text>(world, parent, name, at);
    t.text = text;
    t.fontSize = fontSize;
    t.color = color;
    return t;
}

Button& button(World& world, GameObject& parent, const std::string& name, Component& target,
               const std::string& operation, const std::string& caption, Place at, Color color,
               float captionSize) {
    Button& b = widget<Button>(world, parent, name, at);
    b.color = color;
    b.bind(target, operation);
    // An empty caption adds no child Text, which is how iconButton() gets a button with only a
    // picture.
    if (!caption.empty())
        label(world, b.object(), "Caption", caption, {{0.5f, 0.5f}, {0, 0}, at.size}, captionSize).bold =
            true;
    return b;
}

Button& iconButton(World& world, GameObject& parent, const std::string& name, Component& target,
                   const std::string& operation, const std::string& icon, Place at, Color color) {
    Button& b = button(world, parent, name, target, operation, "", at, color);
    b.icon.name = icon;
    return b;
}

InputField& inputField(World& world, GameObject& parent, const std::string& name,
                       const std::string& placeholder, Place at) {
    InputField& f = widget<InputField>(world, parent, name, at);
    f.placeholder = placeholder;
    return f;
}

AudioSource& sound(World& world, GameObject& bank, const char* clip, bool loop) {
    // The clip name doubles as the object's name under the bank.
    auto& source = world.create(clip, &bank).add<AudioSource>();
    source.clip = clip;
    source.loop = loop;
    return source;
}

GameObject& canvas(World& world, const std::string& name) {
    GameObject& root = world.create(name);
    Panel& p = root.add<Panel>();
    p.stretch = true;
    p.size = {0, 0};
    // Alpha 0 keeps the root invisible, so the scene behind shows through.
    p.color = {0, 0, 0, 0};
    return root;
}

} // namespace zv::scenes::ui
