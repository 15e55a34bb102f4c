#pragma once
// The page's own text boxes over the game's text fields: while a field is being edited, a real
// input element lies over it (and over the other fields of its window, in one form), so that a
// phone brings up its keyboard with the layout and suggestions the field asks for, an input
// method composes, and a password manager fills the form. What the player types reaches the field
// as it changes; Enter (a phone keyboard's Go) presses the field's button; the boxes go when the
// field stops being edited (a tap elsewhere, its window closed).
//
// A tap on a field opens its box at once, in the browser's touch handler (page.js asks
// `zelvora_entry_at`): a phone shows its keyboard only for a focus given during the player's own
// gesture. What the boxes tell the game waits for the next frame and goes in before the frame's
// own events, in the order it came.
//
//     entry.beforeEvents(widgets);   // the boxes' typing, Enter, focus and closing, in order
//     ... the frame's SDL events ...
//     entry.afterEvents(widgets);    // the boxes follow the field being edited

#include "platform/handle.h"
#include "platform/math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zv {
class InputField;
}

namespace zv::app {

class WidgetInput;

class PageTextEntry {
public:
    /// What a box told the game (page.js through `zelvora_entry_event`).
    enum class Kind : int { Text = 0, Enter = 1, Focus = 2, Close = 3 };

    /// Hands the fields what the boxes told since the last frame.
    void beforeEvents(WidgetInput& widgets);
    /// Shows, moves or takes away the boxes after the field being edited.
    void afterEvents(WidgetInput& widgets);
    /// The boxes for the field a tap at this page point would take, as page.js shows them (JSON),
    /// or "null" when the tap takes no field.
    std::string boxesAt(WidgetInput& widgets, float pageX, float pageY);
    /// Queues what box `index` of the boxes numbered `generation` told; older boxes' news is dropped.
    void told(Kind kind, uint32_t generation, uint32_t index, std::string text);

private:
    struct Told {
        Kind kind;
        uint32_t index;
        std::string text;
    };
    struct Box {
        Ref<InputField> field;
        Rect at; ///< page pixels
        /// The same field, within half a pixel of the same place.
        bool operator==(const Box& o) const {
            const auto near = [](float a, float b) { return a - b < 0.5f && b - a < 0.5f; };
            return field == o.field && near(at.x, o.at.x) && near(at.y, o.at.y) && near(at.width, o.at.width) &&
                   near(at.height, o.at.height);
        }
    };
    /// Lays out the boxes for `field` and the other fields of its window (one form); a change of
    /// fields or places numbers a new set. Allocates nothing once its lists have grown.
    void layOut(WidgetInput& widgets, InputField& field);
    /// The boxes as page.js takes them (JSON).
    std::string description() const;

    std::vector<Box> boxes_;   ///< the boxes of the current set, in the window's order
    std::vector<Box> scratch_; ///< the next frame's boxes, to compare
    uint32_t generation_ = 0;  ///< numbers each set of boxes
    uint32_t focused_ = 0;     ///< the box of the field being edited
    bool showing_ = false;     ///< page.js shows `shownGeneration_` with `shownFocus_` focused
    uint32_t shownGeneration_ = 0, shownFocus_ = 0;
    std::vector<Told> told_;
};

} // namespace zv::app
