#include "platform/widgets.h"

#include "platform/object.h"
#include "platform/world.h"

#include <algorithm>
#include <cmath>

namespace zv {

// Recurses through the nearest ancestor that has a widget; objects without one are skipped. With
// the default anchor, pivot and size directly on the canvas, the anchor point is (180, 320) and
// the rectangle starts at (130, 300), 100 x 40.
Rect Widget::canvasRect() const {
    Rect parentRect{0, 0, canvasSize.x, canvasSize.y};
    for (GameObject* p = object().transform().parent(); p; p = p->transform().parent())
        if (auto* w = p->get<Widget>()) {
            parentRect = w->canvasRect();
            break;
        }
    if (stretch)
        return Rect{parentRect.x + size.x, parentRect.y + size.y, parentRect.width - 2 * size.x,
                    parentRect.height - 2 * size.y};
    Vec2 at = Vec2{parentRect.x, parentRect.y} + anchor * Vec2{parentRect.width, parentRect.height} + offset;
    return Rect{at.x - pivot.x * size.x, at.y - pivot.y * size.y, size.x, size.y};
}

void callBinding(const Binding& binding, const OpArg& arg, Log& log) {
    Component* target = binding.target.get();
    if (!target) {
        log.error("A widget is bound to '" + binding.operation + "' of a component that is gone");
        return;
    }
    const Operation* op = target->findOperation(binding.operation);
    if (!op) {
        target->log().error("No operation '" + binding.operation + "' on object '" + target->object().name() +
                            "'");
        return;
    }
    OpArg given = arg;
    // Only the number is replaced; the text of `arg` goes along either way.
    if (!binding.passValue) given.number = binding.number;
    op->call(*target, given);
}

bool Button::press() {
    if (!interactable || !object().activeInHierarchy() || object().isBeingDestroyed()) return false;
    if (WorldObserver* o = world().observer) o->buttonPressed(object());
    // A binding may load a scene or destroy this button: work on a copy.
    std::vector<Binding> calls = onClick;
    for (const Binding& b : calls) callBinding(b, OpArg{}, log());
    return true;
}

void Text::fields(FieldVisitor& v) {
    Widget::fields(v);
    v("text", text)("fontSize", fontSize)("color", color)("bold", bold);
}

void Image::fields(FieldVisitor& v) {
    Widget::fields(v);
    v("sprite", sprite)("material", material)("color", color)("cornerRadius", cornerRadius);
}

void Panel::fields(FieldVisitor& v) {
    Widget::fields(v);
    v("color", color)("cornerRadius", cornerRadius);
}

void Button::fields(FieldVisitor& v) {
    Widget::fields(v);
    v("interactable", interactable)("onClick", onClick)("color", color)("icon", icon)("firstFocus",
                                                                                      firstFocus);
}

float Slider::clamp(float v) const {
    // std::clamp needs lo <= hi, so a reversed range is put in order first; it would also let NaN
    // through, hence the low end for NaN.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::setValue(float v) {
    float next = clamp(v);
    // Stops a binding that sets the same value again from recursing. If one sets a different
    // value, the bindings after it get that newer value.
    if (next == value_) return;
    value_ = next;
    // By index rather than over a copy: no allocation for a slider that moves every frame, and
    // still safe when a call adds bindings (objects are only removed at the end of the frame).
    for (size_t i = 0; i < onValueChanged.size(); ++i)
        callBinding(onValueChanged[i], OpArg{value_, {}}, log());
}

float Slider::normalizedValue() const {
    // Avoids dividing by zero. A reversed range works: from 10 to 0, a value of 4 gives -6 / -10 =
    // 0.6.
    if (maxValue == minValue) return 0;
    return (value_ - minValue) / (maxValue - minValue);
}

void Slider::fields(FieldVisitor& v) {
    Widget::fields(v);
    v("minValue", minValue)("maxValue", maxValue)("wholeNumbers", wholeNumbers)("interactable", interactable);
    v("onValueChanged", onValueChanged)("fillColor", fillColor)("backColor", backColor)("showHandle",
                                                                                        showHandle);
    // The stored value is visited directly, so no event fires; value() clamps it when read.
    v("value", value_);
}

std::string_view InputField::fitting(std::string_view value) const {
    size_t characters = 0;
    for (size_t at = 0; at < value.size(); ++at) {
        if ((uint8_t(value[at]) & 0xC0) == 0x80) continue; // inside a character
        if (characters++ == characterLimit) return value.substr(0, at);
    }
    return value;
}

void InputField::submit(std::string value) {
    value.resize(fitting(value).size());
    text = std::move(value);
    std::vector<Binding> calls = onEndEdit;
    for (const Binding& b : calls) callBinding(b, OpArg{0, text}, log());
}

void InputField::enter() {
    if (Button* ok = enterPresses.get()) ok->press();
}

void InputField::fields(FieldVisitor& v) {
    Widget::fields(v);
    v("text", text)("placeholder", placeholder)("interactable", interactable)("password", password);
    v("onEndEdit", onEndEdit)("enterPresses", enterPresses);
}

} // namespace zv
