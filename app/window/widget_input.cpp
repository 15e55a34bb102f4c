#include "app/window/widget_input.h"

#include "app/headless/script.h"
#include "app/replay/recorder.h"
#include "app/window/key_bindings.h"
#include "menus/player_settings_panel.h"
#include "platform/object.h"
#include "platform/world.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace zv::app {
namespace {

bool usable(const Widget* w) {
    if (!w || !w->object().activeInHierarchy() || w->object().isBeingDestroyed() || !w->interactive())
        return false;
    if (underFullScreenAd(w->object())) return false; // the ad takes every press, keys and pad too
    // A slider without a handle is a gauge (health bars): there is nothing to take hold of.
    if (auto* s = dynamic_cast<const Slider*>(w)) return s->showHandle;
    return true;
}

// How strongly a button reads as "pause" or "back": lower is stronger; -1 is not at all.
int backRank(const Button& b) {
    auto named = [&b](std::string_view fragment, bool exact) {
        auto matches = [&](std::string_view s) { return exact ? s == fragment : s.find(fragment) != s.npos; };
        if (matches(b.object().name())) return true;
        for (const Binding& binding : b.onClick)
            if (matches(binding.operation)) return true;
        return false;
    };
    if (named("Paused", true) || named("Resume", true)) return 0;
    for (const char* f : {"Back", "Cross", "Close", "Later", "Cancel"})
        if (named(f, false)) return 1;
    if (named("MainMenu", false)) return 2;
    return -1;
}

bool bindsPause(const Button& b) {
    for (const Binding& binding : b.onClick)
        if (binding.operation == "Paused") return true;
    return false;
}

} // namespace

void WidgetInput::refresh(const World& world) {
    collectWidgets(world, widgets_);
    if (!focus_.id().empty() && !usable(focus_.get())) restoreFocus();
    focusOpenedPanel();
    if (InputField* f = editing_.get(); f && !usable(f)) editing_ = nullptr;
    if (Button* b = pressed_.get(); b && !usable(b)) {
        b->held = false;
        pressed_ = nullptr;
    }
}

Rect WidgetInput::rectOf(const Widget& w) const {
    for (const PlacedWidget& p : widgets_)
        if (p.widget == &w) return p.rect;
    return w.canvasRect();
}

Rect WidgetInput::touchRect(const Widget& w, const Rect& drawn) const {
    // At least the touch size in canvas units, and in event pixels on a screen smaller than the canvas.
    const float scale = layout_.canvasScale();
    const float side = scale > 0 && scale < 1 ? minTouchSize / scale : minTouchSize;
    float width = std::max(drawn.width, side), height = std::max(drawn.height, side);
    if (dynamic_cast<const Slider*>(&w)) {
        height = std::max(height, std::max(side, sliderBandHeight));
        width += 2 * sliderEndSlack; // a drag begun just past an end takes it there
    }
    return {drawn.x - (width - drawn.width) / 2, drawn.y - (height - drawn.height) / 2, width, height};
}

namespace {
/// How deep `p` lies inside `r`: its distance to the nearest edge (negative outside).
float depthIn(const Rect& r, Vec2 p) {
    return std::min({p.x - r.x, r.x + r.width - p.x, p.y - r.y, r.y + r.height - p.y});
}

/// Whether `w` lies on the object of `outer` or below it.
bool nestedIn(const Widget& w, const Widget& outer) {
    for (const GameObject* o = w.object().transform().parent(); o; o = o->transform().parent())
        if (o == &outer.object()) return true;
    return &w.object() == &outer.object() && &w != &outer;
}
} // namespace

Widget* WidgetInput::hit(Vec2 point, bool interactiveOnly) const {
    struct Candidate {
        Widget* widget = nullptr;
        bool onDrawing = false;
        float depth = 0;
    } best;
    // From the top of the drawing down, until a solid panel under the point covers the rest.
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) {
        if (it->followsObject) continue;
        Widget* w = it->widget;
        if (usable(w)) {
            const Rect area = touchRect(*w, it->rect);
            if (!area.contains(point)) continue;
            const Candidate c{w, it->rect.contains(point), depthIn(area, point)};
            // A control on a larger one keeps its area; then a drawing under the finger; then the
            // area the finger is deepest in; then the topmost.
            bool better = !best.widget || nestedIn(*w, *best.widget);
            if (!better && !nestedIn(*best.widget, *w))
                better = c.onDrawing != best.onDrawing ? c.onDrawing : c.depth > best.depth;
            if (better) best = c;
            continue;
        }
        if (!it->rect.contains(point)) continue;
        if (auto* p = dynamic_cast<Panel*>(w); p && p->color.a > 0.05f)
            return (best.widget || interactiveOnly) ? best.widget : w;
    }
    return best.widget;
}

Widget* WidgetInput::controlAt(Vec2 windowPixel) const { return hit(layout_.pixelToCanvas(windowPixel), true); }

Rect WidgetInput::pixelRect(const Widget& w) const {
    const Rect r = rectOf(w);
    const Vec2 topLeft = layout_.canvasToPixel({r.x, r.y + r.height});
    const float scale = layout_.canvasScale();
    return {topLeft.x, topLeft.y, r.width * scale, r.height * scale};
}

void WidgetInput::slideTo(Slider& s, float canvasX) const {
    Rect r = rectOf(s);
    float t = r.width > 0 ? std::clamp((canvasX - r.x) / r.width, 0.0f, 1.0f) : 0;
    const float value = s.minValue + t * (s.maxValue - s.minValue);
    s.setValue(value);
    if (recorder) recorder->slid(s, value);
}

void WidgetInput::endEditing() {
    InputField* f = editing_.get();
    editing_ = nullptr;
    SDL_StopTextInput();
    if (!f) return;
    f->focused = false;
    const std::string text = f->text;
    f->submit(text);
    if (recorder) recorder->typed(*f, text);
}

void WidgetInput::beginEditing(InputField& f) {
    if (editing_.get() == &f) return;
    endEditing();
    editing_ = f;
    f.focused = true;
    // The system's text entry (an input method's window, a touch screen's keyboard) goes by the field.
    const Rect r = pixelRect(f);
    SDL_Rect at{int(r.x), int(r.y), std::max(1, int(r.width)), std::max(1, int(r.height))};
    SDL_SetTextInputRect(&at);
    SDL_StartTextInput();
}

bool WidgetInput::edit(InputField& field) {
    if (!usable(&field)) return false;
    keyboard_ = false;
    setFocus(&field);
    beginEditing(field);
    return true;
}

void WidgetInput::replaceText(const std::string& text) {
    InputField* f = editing_.get();
    if (!f) return;
    f->text = f->fitting(text);
}

void WidgetInput::pressEnter() {
    if (InputField* f = editing_.get()) enterIn(*f);
}

void WidgetInput::enterIn(InputField& f) {
    endEditing();
    if (!f.enterPresses) return;
    f.enter(); // the window's OK
    // A window that stays up (its OK refused, or waiting for an answer) keeps the typing in the
    // field, so what comes next is not taken for keys.
    if (usable(&f)) beginEditing(f);
}

namespace {
// Whether `w` lies on `panel`'s object or below it.
bool under(const Widget& w, const GameObject& panel) {
    for (const GameObject* o = &w.object(); o; o = o->transform().parent())
        if (o == &panel) return true;
    return false;
}

// Whether `panel` is solid enough to hold the focus while it is up.
bool holdsFocus(const Panel& panel) { return panel.color.a >= 0.3f; }

// The solid panel a widget sits on (the one that would hold the focus), or nullptr.
const GameObject* holderOf(const Widget& w) {
    for (const GameObject* o = w.object().transform().parent(); o; o = o->transform().parent())
        if (auto* p = o->get<Panel>(); p && holdsFocus(*p)) return o;
    return nullptr;
}
} // namespace

// Moving the focus onto another panel remembers where it came from; moving about inside a panel
// does not, so the panel's opener is still known however long the player looks around in it.
void WidgetInput::setFocus(Widget* w) {
    Widget* old = focus_.get();
    if (w == old) return;
    if (old && (!w || holderOf(*old) != holderOf(*w))) {
        std::rotate(earlierFocus_.begin(), earlierFocus_.begin() + 1, earlierFocus_.end());
        earlierFocus_.back() = focus_;
    }
    focus_ = w;
    // A binding waits for its key only while its button has the focus: a key pressed after the
    // focus moved on is the player's, not the binding's.
    if (PlayerSettingsPanel* page = PlayerSettingsPanel::Instance.get(); page && page->listening() >= 0 &&
                                                                         page->listeningButton() != w)
        page->cancelListening();
    // A text field that takes the focus takes the typing too.
    if (auto* f = dynamic_cast<InputField*>(w)) beginEditing(*f);
}

// The focused widget went (its panel closed, its scene was replaced): the newest earlier one that
// can take the focus now gets it back, or nothing does.
void WidgetInput::restoreFocus() {
    focus_ = nullptr;
    std::vector<Widget*> all = focusables();
    for (auto it = earlierFocus_.rbegin(); it != earlierFocus_.rend(); ++it) {
        Widget* w = it->get();
        if (w && std::find(all.begin(), all.end(), w) != all.end()) {
            focus_ = *it;
            break;
        }
    }
    earlierFocus_.fill(Ref<Widget>{});
}

void WidgetInput::focusOpenedPanel() {
    const GameObject* top = nullptr;
    for (auto it = widgets_.rbegin(); it != widgets_.rend() && !top; ++it) {
        auto* panel = dynamic_cast<const Panel*>(it->widget);
        if (!panel || !holdsFocus(*panel)) continue;
        for (const PlacedWidget& p : widgets_)
            if (!p.followsObject && usable(p.widget) && under(*p.widget, panel->object())) {
                top = &panel->object();
                break;
            }
    }
    const Id id = top ? top->id() : Id{};
    if (id == topPanel_) return;
    topPanel_ = id;
    if (!top || !keyboard_ || (focus_.get() && under(*focus_.get(), *top))) return;
    std::vector<Widget*> all = focusables();
    if (!all.empty()) setFocus(all.front());
}

std::vector<Widget*> WidgetInput::focusables() const {
    std::vector<Widget*> out;
    for (const PlacedWidget& p : widgets_)
        if (!p.followsObject && usable(p.widget)) out.push_back(p.widget);
    // A panel that is up (the topmost solid panel holding any of them) keeps the focus to itself.
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) {
        auto* panel = dynamic_cast<const Panel*>(it->widget);
        if (!panel || !holdsFocus(*panel)) continue;
        std::vector<Widget*> inside;
        for (Widget* w : out)
            if (under(*w, panel->object())) inside.push_back(w);
        if (!inside.empty()) {
            out = std::move(inside);
            break;
        }
    }
    // reading order: top to bottom, then left to right
    std::stable_sort(out.begin(), out.end(), [this](Widget* a, Widget* b) {
        Rect ra = rectOf(*a), rb = rectOf(*b);
        float ya = ra.y + ra.height / 2, yb = rb.y + rb.height / 2;
        if (std::abs(ya - yb) > 4) return ya > yb;
        return ra.x < rb.x;
    });
    return out;
}

// Moves the focus: by `step` in reading order (Tab), or to the nearest widget in direction
// (dx, dy) (arrows; y up).
void WidgetInput::moveFocus(int dx, int dy, int step) {
    std::vector<Widget*> all = focusables();
    if (all.empty()) return;
    Widget* current = focus_.get();
    auto at = std::find(all.begin(), all.end(), current);
    if (!current || at == all.end()) {
        auto first = std::find_if(all.begin(), all.end(), [](Widget* w) {
            auto* b = dynamic_cast<Button*>(w);
            return b && b->firstFocus;
        });
        setFocus(first != all.end() ? *first : all.front());
        return;
    }
    if (step != 0) {
        long i = long(at - all.begin()) + step;
        long n = long(all.size());
        setFocus(all[size_t(((i % n) + n) % n)]);
        return;
    }
    // Widgets level with the current one in the other axis (the same row or column) come first,
    // nearest first; failing those, the nearest by distance along plus twice the distance across.
    Rect from = rectOf(*current);
    Vec2 c{from.x + from.width / 2, from.y + from.height / 2};
    Widget* best = nullptr;
    bool bestLevel = false;
    float bestAlong = 0, bestScore = std::numeric_limits<float>::max();
    for (Widget* w : all) {
        if (w == current) continue;
        Rect r = rectOf(*w);
        Vec2 d = Vec2{r.x + r.width / 2, r.y + r.height / 2} - c;
        float along = d.x * float(dx) + d.y * float(dy);
        if (along <= 1) continue;
        float across = std::abs(d.x * float(dy)) + std::abs(d.y * float(dx));
        bool level = dx != 0 ? r.y < from.y + from.height && from.y < r.y + r.height
                             : r.x < from.x + from.width && from.x < r.x + r.width;
        float score = level ? across : along + 2 * across;
        bool better = !best || (level && !bestLevel) ||
                      (level == bestLevel &&
                       (level ? along < bestAlong - 4 || (along < bestAlong + 4 && score < bestScore)
                              : score < bestScore));
        if (better) {
            best = w;
            bestLevel = level;
            bestAlong = along;
            bestScore = score;
        }
    }
    if (best) setFocus(best);
}

void WidgetInput::activate(World&) {
    Widget* w = focus_.get();
    if (!w) {
        moveFocus(0, 0, 0);
        return;
    }
    if (auto* b = dynamic_cast<Button*>(w)) {
        b->press();
    } else if (auto* f = dynamic_cast<InputField*>(w)) {
        if (editing_.get() == f)
            endEditing();
        else
            beginEditing(*f);
    }
}

bool WidgetInput::pressBack(World&) {
    Button* best = nullptr;
    int bestRank = std::numeric_limits<int>::max();
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) {
        auto* b = dynamic_cast<Button*>(it->widget);
        if (!b || !usable(b)) continue;
        int rank = backRank(*b);
        if (rank >= 0 && rank < bestRank) {
            bestRank = rank;
            best = b;
        }
    }
    return best && best->press();
}

void WidgetInput::setBindings(const PlayerSettings& settings) {
    const auto& pause = settings.keys[size_t(SteerAction::Pause)];
    pauseKeys_ = {boundKey(pause[0]), boundKey(pause[1])};
    pausePad_ = boundPadButton(settings.pad[size_t(SteerAction::Pause)]);
}

// A settings page waiting for a key or pad button takes the next one; Escape gives up. Keys that
// cannot be bound (Tab, Enter) go on to move and press as ever.
bool WidgetInput::takeBinding(const SDL_Event& e) {
    PlayerSettingsPanel* page = PlayerSettingsPanel::Instance.get();
    if (!page || page->listening() < 0 || !page->object().activeInHierarchy()) return false;
    if (e.type == SDL_KEYDOWN) {
        if (e.key.keysym.sym == SDLK_ESCAPE) {
            page->cancelListening();
            return true;
        }
        return page->takeKey(keyName(e.key.keysym.sym));
    }
    if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button != SDL_CONTROLLER_BUTTON_A)
        return page->takePadButton(padButtonName(e.cbutton.button)) || page->listeningForPad();
    return false;
}

void WidgetInput::focusLost(World& world) {
    if (Button* b = pressed_.get()) b->held = false;
    pressed_ = nullptr;
    dragging_ = nullptr;
    if (world.timeScale() <= 0) return; // already paused
    for (const PlacedWidget& p : widgets_)
        if (auto* b = dynamic_cast<Button*>(p.widget); b && usable(b) && bindsPause(*b)) {
            b->press();
            return;
        }
}

bool WidgetInput::keysSteer(const World& world) const {
    if (editing_.get() || world.timeScale() <= 0) return false;
    const GameObject* aircraft = world.find("Player");
    return aircraft && aircraft->get<SpriteRenderer>();
}

bool WidgetInput::handle(const SDL_Event& e, World& world) {
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN: {
        if (e.button.button != SDL_BUTTON_LEFT) return false;
        keyboard_ = false;
        Vec2 p = layout_.pixelToCanvas(Vec2{float(e.button.x), float(e.button.y)});
        Widget* w = hit(p, false);
        if (editing_.get() && w != editing_.get()) endEditing();
        if (!w) return false;
        captured_ = true;
        if (auto* b = dynamic_cast<Button*>(w); b && usable(b)) {
            pressed_ = b;
            b->held = true;
        } else if (auto* s = dynamic_cast<Slider*>(w); s && usable(s)) {
            dragging_ = s;
            slideTo(*s, p.x);
        } else if (auto* f = dynamic_cast<InputField*>(w); f && usable(f)) {
            beginEditing(*f);
        }
        return true;
    }
    case SDL_MOUSEMOTION: {
        if (!captured_) return false;
        Vec2 p = layout_.pixelToCanvas(Vec2{float(e.motion.x), float(e.motion.y)});
        if (Slider* s = dragging_.get()) slideTo(*s, p.x);
        if (Button* b = pressed_.get()) b->held = touchRect(*b, rectOf(*b)).contains(p);
        return true;
    }
    case SDL_MOUSEBUTTONUP: {
        if (e.button.button != SDL_BUTTON_LEFT || !captured_) return false;
        captured_ = false;
        Vec2 p = layout_.pixelToCanvas(Vec2{float(e.button.x), float(e.button.y)});
        dragging_ = nullptr;
        if (Button* b = pressed_.get()) {
            b->held = false;
            pressed_ = nullptr;
            if (touchRect(*b, rectOf(*b)).contains(p)) b->press();
        }
        return true;
    }
    case SDL_TEXTINPUT: {
        InputField* f = editing_.get();
        if (!f) return false;
        std::string added = e.text.text;
        f->text += added;
        f->text.resize(f->fitting(f->text).size()); // typing stops at the field's limit
        return true;
    }
    case SDL_KEYDOWN: {
        SDL_Keycode k = e.key.keysym.sym;
        keyboard_ = true;
        if (!editing_.get() && takeBinding(e)) return true;
        if (InputField* f = editing_.get()) {
            if (k == SDLK_BACKSPACE && !f->text.empty()) {
                size_t cut = f->text.size() - 1; // drop one whole UTF-8 character
                while (cut > 0 && (uint8_t(f->text[cut]) & 0xC0) == 0x80) --cut;
                f->text.erase(cut);
            } else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
                enterIn(*f);
            } else if (k == SDLK_ESCAPE || k == SDLK_TAB) {
                endEditing();
                if (k == SDLK_TAB) moveFocus(0, 0, (e.key.keysym.mod & KMOD_SHIFT) ? -1 : 1);
            }
            return true; // typing keys never steer
        }
        if (k == SDLK_TAB) {
            moveFocus(0, 0, (e.key.keysym.mod & KMOD_SHIFT) ? -1 : 1);
            return true;
        }
        if (k == SDLK_RETURN || k == SDLK_KP_ENTER || (k == SDLK_SPACE && !keysSteer(world))) {
            activate(world);
            return true;
        }
        if (k == SDLK_ESCAPE || k == pauseKeys_[0] || k == pauseKeys_[1]) {
            pressBack(world);
            return true;
        }
        if (keysSteer(world)) return false;
        int dx = k == SDLK_LEFT || k == SDLK_a ? -1 : k == SDLK_RIGHT || k == SDLK_d ? 1 : 0;
        int dy = k == SDLK_DOWN || k == SDLK_s ? -1 : k == SDLK_UP || k == SDLK_w ? 1 : 0;
        if (dx == 0 && dy == 0) return false;
        if (auto* s = dynamic_cast<Slider*>(focus_.get()); s && dx != 0 && dy == 0) {
            const float value = s->value() + float(dx) * (s->maxValue - s->minValue) / 10;
            s->setValue(value);
            if (recorder) recorder->slid(*s, value);
            return true;
        }
        if (!focus_.get())
            moveFocus(0, 0, 0);
        else
            moveFocus(dx, dy, 0);
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN: {
        Uint8 b = e.cbutton.button;
        keyboard_ = true;
        if (takeBinding(e)) return true;
        if (b == SDL_CONTROLLER_BUTTON_A) {
            activate(world);
            return true;
        }
        if (b == SDL_CONTROLLER_BUTTON_B || b == SDL_CONTROLLER_BUTTON_BACK || int(b) == pausePad_) {
            pressBack(world);
            return true;
        }
        if (keysSteer(world)) return false;
        int dx = b == SDL_CONTROLLER_BUTTON_DPAD_LEFT ? -1 : b == SDL_CONTROLLER_BUTTON_DPAD_RIGHT ? 1 : 0;
        int dy = b == SDL_CONTROLLER_BUTTON_DPAD_DOWN ? -1 : b == SDL_CONTROLLER_BUTTON_DPAD_UP ? 1 : 0;
        if (dx == 0 && dy == 0) return false;
        if (!focus_.get())
            moveFocus(0, 0, 0);
        else
            moveFocus(dx, dy, 0);
        return true;
    }
    default:
        return false;
    }
}

} // namespace zv::app
