#pragma once
// A short message on screen, such as why a purchase was refused; it hides itself again.

#include "platform/component.h"

#include <string>

namespace zv {

class Text;

/// Shows a text on its object's label for a while. Put it on an object that stays active (the
/// label may sit on a child that is shown and hidden).
class TimedNotice final : public ComponentOf<TimedNotice> {
public:
    Ref<GameObject> panel; ///< shown while the notice is up
    Ref<Text> label;       ///< gets the message
    float seconds = 2.5f;  ///< how long a message stays

    /// Shows `message`; a newer message replaces the one showing and restarts the time.
    void show(const std::string& message);
    /// Hides the panel.
    void Hide();
    Operations operations() const override;
    void fields(FieldVisitor& v) override { v("panel", panel)("label", label)("seconds", seconds); }
};

} // namespace zv
