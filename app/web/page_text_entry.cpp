#include "app/web/page_text_entry.h"

#include "app/headless/json.h"
#include "app/window/widget_input.h"
#include "platform/object.h"
#include "platform/widgets.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>

EM_JS(void, pageShowEntry, (const char* description), { Module.zelvoraEntryShow(UTF8ToString(description)); });
EM_JS(void, pageHideEntry, (), { Module.zelvoraEntryHide(); });

namespace zv::app {
namespace {

/// At most this many queued messages from the boxes between two frames; more is not typing.
constexpr size_t kMaxTold = 256;
/// No field takes more than this from a box at once.
constexpr size_t kMaxText = 4096;

/// `text` as a JSON string.
std::string quoted(const std::string& text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

/// The input element's type, autocomplete and inputmode for what the field asks for.
struct BoxKind {
    const char* type;
    const char* autocomplete;
    const char* inputmode;
    const char* name;
};
BoxKind boxKind(TextContent content) {
    switch (content) {
    case TextContent::Name: return {"text", "nickname", "text", "nickname"};
    case TextContent::Email: return {"email", "username", "email", "email"};
    case TextContent::Password: return {"password", "current-password", "text", "password"};
    case TextContent::NewPassword: return {"password", "new-password", "text", "new-password"};
    case TextContent::Text: break;
    }
    return {"text", "off", "text", "text"};
}

bool takesTyping(const InputField& f) {
    return f.object().activeInHierarchy() && !f.object().isBeingDestroyed() && f.interactable;
}

} // namespace

namespace {
/// Every field on `o` and under it that takes typing, in hierarchy order.
void collectFields(GameObject& o, std::vector<InputField*>& out, size_t limit) {
    if (!o.activeSelf() || out.size() >= limit) return;
    if (auto* f = o.get<InputField>(); f && takesTyping(*f)) out.push_back(f);
    for (GameObject* child : o.transform().children()) collectFields(*child, out, limit);
}
} // namespace

void PageTextEntry::layOut(WidgetInput& widgets, InputField& field) {
    static thread_local std::vector<InputField*> form;
    form.clear();
    if (GameObject* window = field.object().transform().parent())
        collectFields(*window, form, 8);
    if (std::find(form.begin(), form.end(), &field) == form.end()) form.assign(1, &field);
    scratch_.clear();
    for (InputField* f : form) scratch_.push_back({Ref<InputField>(*f), widgets.pixelRect(*f)});
    if (scratch_ != boxes_) {
        boxes_.swap(scratch_);
        ++generation_;
    }
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i].field.get() == &field) focused_ = uint32_t(i);
}

std::string PageTextEntry::description() const {
    std::string out = "{\"generation\":" + std::to_string(generation_) + ",\"focused\":" + std::to_string(focused_) +
                      ",\"boxes\":[";
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const InputField* f = boxes_[i].field.get();
        if (!f) continue;
        const Rect& r = boxes_[i].at;
        const BoxKind kind = boxKind(f->content);
        char geometry[160];
        std::snprintf(geometry, sizeof geometry, "\"x\":%.2f,\"y\":%.2f,\"width\":%.2f,\"height\":%.2f,\"limit\":%zu,",
                      r.x, r.y, r.width, r.height, f->characterLimit);
        if (i > 0) out += ',';
        out += std::string("{") + geometry + "\"type\":\"" + kind.type + "\",\"autocomplete\":\"" +
               kind.autocomplete + "\",\"inputmode\":\"" + kind.inputmode + "\",\"name\":\"" + kind.name +
               "\",\"go\":" + (f->enterPresses ? "true" : "false") + ",\"placeholder\":" + quoted(f->placeholder) +
               ",\"text\":" + quoted(f->text) + "}";
    }
    return out + "]}";
}

std::string PageTextEntry::boxesAt(WidgetInput& widgets, float pageX, float pageY) {
    auto* field = dynamic_cast<InputField*>(widgets.controlAt({pageX, pageY}));
    if (!field) return "null";
    layOut(widgets, *field);
    // page.js shows these itself, during the tap.
    showing_ = true;
    shownGeneration_ = generation_;
    shownFocus_ = focused_;
    return description();
}

void PageTextEntry::told(Kind kind, uint32_t generation, uint32_t index, std::string text) {
    if (generation != generation_ || index >= boxes_.size() || told_.size() >= kMaxTold) return;
    if (text.size() > kMaxText) text.resize(kMaxText);
    told_.push_back({kind, index, std::move(text)});
}

void PageTextEntry::beforeEvents(WidgetInput& widgets) {
    for (Told& t : told_) {
        InputField* f = t.index < boxes_.size() ? boxes_[t.index].field.get() : nullptr;
        if (t.kind == Kind::Close) {
            if (f && widgets.editing() == f) widgets.stopEditing();
            continue;
        }
        if (!f || (widgets.editing() != f && !widgets.edit(*f))) continue;
        if (t.kind == Kind::Text) widgets.replaceText(t.text);
        if (t.kind == Kind::Enter) widgets.pressEnter();
    }
    told_.clear();
}

void PageTextEntry::afterEvents(WidgetInput& widgets) {
    InputField* editing = widgets.editing();
    if (!editing) {
        if (showing_) pageHideEntry();
        showing_ = false;
        boxes_.clear();
        return;
    }
    layOut(widgets, *editing);
    if (showing_ && shownGeneration_ == generation_ && shownFocus_ == focused_) return;
    pageShowEntry(description().c_str());
    showing_ = true;
    shownGeneration_ = generation_;
    shownFocus_ = focused_;
}

} // namespace zv::app
