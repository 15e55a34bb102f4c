/*
 * Keeps a one-time hint tied to a flag in the store: start reads it and may switch the object off,
 * and update sets it at the first drag.
 */
#include "player/first_run_hint.h"

#include "platform/input.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "player/run_host.h"
#include "progress/prefs_keys.h"

#include <string>

namespace zv {

namespace {
const std::string& hintKey() {
    static const std::string key{keys::HintShown.name};
    return key;
}
} // namespace

void FirstRunHint::start() {
    if (prefs().getInt(hintKey(), keys::HintShown.fallback) != 0) object().setActive(false);
}

void FirstRunHint::update() {
    if ((RunHost::current && RunHost::current->runPaused()) || input().touchCount() == 0) return;
    // A finger that only taps or rests leaves the hint up.
    if (input().touch(0).phase != TouchPhase::Moved) return;
    prefs().setInt(hintKey(), 1);
    prefs().save();
    object().setActive(false);
}

} // namespace zv
