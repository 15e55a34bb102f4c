#pragma once
// User-interface widgets. They live on scene objects like everything else; a widget's rectangle
// is laid out inside its parent widget's rectangle (the screen for a widget without one), in
// canvas units: the canvas is 360 x 640 units and is scaled to the screen.
//
// Layout: the rectangle's anchor point is `anchor` (0..1 of the parent, (0,0) bottom left), the
// widget's `pivot` (0..1 of itself) sits there, moved by `offset`; its size is `size`, or, when
// `stretch` is set, the parent's size minus `size` (margins on each side).

#include "platform/component.h"
#include "platform/math.h"
#include "platform/render.h"

#include <string>
#include <string_view>
#include <vector>

namespace zv {

/// The canvas every widget is laid out on, in canvas units; the front end scales it to the screen.
constexpr Vec2 canvasSize{360, 640};

/// A call from a widget to an operation of a component, named as in that component's `operations()`.
struct Binding {
    Ref<Component> target;
    std::string operation;
    float number = 0;       ///< a fixed number argument (for operations that take one)
    bool passValue = false; ///< pass the widget's value (slider) or text (input field) instead
    /// The target and the call, as fields of the widget that holds the binding.
    void fields(FieldVisitor& v) {
        v("target", target)("operation", operation)("number", number)("passValue", passValue);
    }
};

/// Base of every widget: its layout rectangle.
class Widget : public Component {
public:
    Vec2 anchor{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 offset{0, 0};
    Vec2 size{100, 40};
    bool stretch = false;
    /// Whether the widget can be pressed or dragged (buttons, sliders, input fields).
    virtual bool interactive() const { return false; }
    /// The widget's rectangle on the canvas (origin bottom left), from its parents' layouts.
    Rect canvasRect() const;
    void fields(FieldVisitor& v) override {
        v("anchor", anchor)("pivot", pivot)("offset", offset)("size", size)("stretch", stretch);
    }
};

enum class TextAlign { Left, Center, Right };

/// A text label.
class Text final : public ComponentOf<Text, Widget> {
public:
    std::string text;
    float fontSize = 24;
    Color color{1, 1, 1, 1};
    TextAlign align = TextAlign::Center;
    bool bold = false;
    void fields(FieldVisitor& v) override;
};

/// A picture: a sprite, or a material, or a flat colour when both are empty.
class Image final : public ComponentOf<Image, Widget> {
public:
    Sprite sprite;
    Material material;
    Color color{1, 1, 1, 1};
    float cornerRadius = 0;
    void fields(FieldVisitor& v) override;
};

/// A backdrop that groups other widgets; drawn as a rounded, tinted rectangle.
class Panel final : public ComponentOf<Panel, Widget> {
public:
    Color color{0.05f, 0.08f, 0.15f, 0.9f};
    float cornerRadius = 12;
    void fields(FieldVisitor& v) override;
};

/// A button: calls its bindings in order when pressed while interactable and active.
class Button final : public ComponentOf<Button, Widget> {
public:
    bool interactable = true;
    std::vector<Binding> onClick;
    Color color{0.16f, 0.45f, 0.85f, 1};
    Sprite icon; ///< optional picture drawn on the button
    /// The keyboard focus starts here when it comes to this button's panel (or screen) afresh.
    bool firstFocus = false;
    /// Adds a binding to an operation of `target`.
    Button& bind(Component& target, std::string operation) {
        onClick.push_back(Binding{Ref<Component>(target), std::move(operation)});
        return *this;
    }
    /// Presses the button: does nothing unless interactable and active in the hierarchy.
    /// Returns whether it was pressed.
    bool press();
    bool interactive() const override { return interactable; }
    void fields(FieldVisitor& v) override;
    /// Set by the front end while a finger or the mouse holds it down (for the pressed look).
    bool held = false;
};

/// A slider whose value always stays inside [minValue, maxValue].
class Slider final : public ComponentOf<Slider, Widget> {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    /// Called with the new value whenever it changes.
    std::vector<Binding> onValueChanged;
    Color fillColor{0.2f, 0.85f, 0.3f, 1};
    Color backColor{0.15f, 0.15f, 0.15f, 0.8f};
    bool showHandle = true;

    /// The value, inside the current range (also right after the range was changed).
    float value() const { return clamp(value_); }
    /// Sets the value, kept inside the range; fires onValueChanged when it changed.
    void setValue(float v);
    /// Sets the value without firing the event.
    void setValueWithoutNotify(float v) { value_ = clamp(v); }
    /// The value as a fraction of the range, 0..1.
    float normalizedValue() const;
    bool interactive() const override { return interactable; }
    void fields(FieldVisitor& v) override;

private:
    float clamp(float v) const;
    float value_ = 0;
};

/// What a text field asks for: a platform's own text entry fits itself to it (a phone keyboard's
/// layout and suggestions, a password manager).
enum class TextContent : uint8_t { Text, Name, Email, Password, NewPassword };

/// A one-line text entry.
class InputField final : public ComponentOf<InputField, Widget> {
public:
    std::string text;
    std::string placeholder;
    size_t characterLimit = 64; ///< characters (code points), not bytes
    bool interactable = true;
    bool password = false;
    TextContent content = TextContent::Text;
    bool focused = false; ///< set by the front end while typing
    /// The longest start of `value` of whole characters within `characterLimit`.
    std::string_view fitting(std::string_view value) const;
    /// Called with the text when editing ends (Enter or focus lost).
    std::vector<Binding> onEndEdit;
    /// Pressed after onEndEdit when the typing ends with Enter: the window's OK.
    Ref<Button> enterPresses;
    /// Sets the text (cut to the limit) and fires onEndEdit.
    void submit(std::string value);
    /// Presses `enterPresses`, if any (after `submit`, when Enter ended the typing).
    void enter();
    bool interactive() const override { return interactable; }
    void fields(FieldVisitor& v) override;
};

/// Calls a binding on its target, by operation name; writes to `log` when the target is gone or
/// the operation unknown.
void callBinding(const Binding& binding, const OpArg& arg, Log& log);

} // namespace zv
