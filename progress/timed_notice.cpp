/*
 * Shows a message on a panel and hides it after a delay.
 */
#include "progress/timed_notice.h"

#include "platform/object.h"
#include "platform/widgets.h"

namespace zv {

void TimedNotice::show(const std::string& message) {
    if (label) label->text = message;
    if (panel) panel->setActive(true);
    // Cancels an earlier notice's pending hide, which would close this one too soon.
    cancelInvoke("Hide");
    invoke("Hide", seconds);
}

void TimedNotice::Hide() {
    if (panel) panel->setActive(false);
}

Operations TimedNotice::operations() const {
    static const Operation ops[] = {ZV_OP(TimedNotice, Hide)};
    return ops;
}

} // namespace zv
