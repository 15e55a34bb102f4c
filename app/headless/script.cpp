#include "app/headless/script.h"

#include "app/headless/json.h"
#include "platform/ad_network.h"
#include "platform/device.h"
#include "platform/object.h"
#include "platform/world.h"
#include "services/ad_overlay_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>

namespace zv::app {

namespace {

struct ActionName {
    const char* name;
    ScriptAction::Kind kind;
    // The list does not own its elements; initialising the table directly with braces keeps them
    // alive as long as the table.
    std::initializer_list<const char*> fields; ///< allowed besides "at" and "do"
};

// One table drives the name lookup, the check for unknown fields and the list in the error
// message. The array size must match the entries: a spare one would have a null name, which the
// lookup would compare with a string.
const std::array<ActionName, 7> actionNames{{
    {"drag", ScriptAction::Kind::Drag, {"dx", "dy"}},
    {"touch", ScriptAction::Kind::Touch, {"phase", "dx", "dy"}},
    {"press", ScriptAction::Kind::Press, {"object"}},
    {"text", ScriptAction::Kind::Text, {"object", "value"}},
    {"slider", ScriptAction::Kind::Slider, {"object", "value"}},
    {"quit", ScriptAction::Kind::Quit, {}},
    {"screenshot", ScriptAction::Kind::Screenshot, {"file"}},
}};

struct PhaseName {
    const char* name;
    TouchPhase phase;
};
const std::array<PhaseName, 4> phaseNames{{
    {"began", TouchPhase::Began},
    {"moved", TouchPhase::Moved},
    {"stationary", TouchPhase::Stationary},
    {"ended", TouchPhase::Ended},
}};

/// Reads the fields of one line into `a`; on failure sets `field` and `what`.
class LineReader {
public:
    // Both references are kept, so the parsed line and the action must outlive the reader.
    LineReader(const JsonValue& line, ScriptAction& a) : line_(line), a_(a) {}

    bool read() {
        const JsonValue* at = line_.find("at");
        if (!at) return fail("at", "missing (seconds since the start, a number)");
        if (!at->isNumber() || !std::isfinite(at->number) || at->number < 0)
            return fail("at", "expected a number of seconds, 0 or more");
        a_.at = at->number;

        const JsonValue* what = line_.find("do");
        if (!what) return fail("do", "missing (the action)");
        if (!what->isString()) return fail("do", "expected an action name in quotes");
        const ActionName* action = nullptr;
        for (const ActionName& n : actionNames)
            if (what->text == n.name) action = &n;
        if (!action) return fail("do", "unknown action \"" + excerpt(what->text) + "\"" + knownActions());
        a_.kind = action->kind;

        // Checked before the fields are read, so a misspelt optional field such as "dX" is
        // reported instead of leaving that movement at 0.
        for (const auto& member : line_.members) {
            const std::string& name = member.first;
            if (name == "at" || name == "do") continue;
            bool allowed = std::any_of(action->fields.begin(), action->fields.end(),
                                       [&](const char* f) { return name == f; });
            if (!allowed) return fail(excerpt(name), "not a field of \"" + what->text + "\"");
        }
        return readFields();
    }

    std::string field, what;

private:
    // Returns false so that a check can record its error and leave in one statement.
    bool fail(std::string f, std::string w) {
        field = std::move(f);
        what = std::move(w);
        return false;
    }

    static std::string knownActions() {
        std::string s = " (known:";
        for (const ActionName& n : actionNames) s += std::string(" ") + n.name;
        return s + ")";
    }

    // An absent optional field succeeds and leaves `out` as it was, so the caller's initial value
    // is the default.
    bool number(const char* name, bool required, double& out) {
        const JsonValue* v = line_.find(name);
        if (!v) return required ? fail(name, "missing (a number)") : true;
        if (!v->isNumber() || !std::isfinite(v->number)) return fail(name, "expected a number");
        out = v->number;
        return true;
    }

    bool string(const char* name, bool allowEmpty, std::string& out) {
        const JsonValue* v = line_.find(name);
        if (!v) return fail(name, "missing (a string)");
        if (!v->isString()) return fail(name, "expected a string in quotes");
        if (!allowEmpty && v->text.empty()) return fail(name, "must not be empty");
        out = v->text;
        return true;
    }

    // Either axis may be left out and counts as 0: {"dx":100} alone gives a movement of (100, 0).
    bool delta() {
        double dx = 0, dy = 0;
        if (!number("dx", false, dx) || !number("dy", false, dy)) return false;
        a_.delta = Vec2{float(dx), float(dy)};
        return true;
    }

    bool readFields() {
        switch (a_.kind) {
        case ScriptAction::Kind::Drag:
            // A drag has no "phase" field; it is a touch that is already moving.
            a_.phase = TouchPhase::Moved;
            return delta();
        case ScriptAction::Kind::Touch: {
            std::string phase;
            if (!string("phase", false, phase)) return false;
            auto it = std::find_if(phaseNames.begin(), phaseNames.end(),
                                   [&](const PhaseName& p) { return phase == p.name; });
            if (it == phaseNames.end())
                return fail("phase",
                            "unknown phase \"" + excerpt(phase) + "\" (known: began moved stationary ended)");
            a_.phase = it->phase;
            return delta();
        }
        case ScriptAction::Kind::Press:
            return string("object", false, a_.object);
        case ScriptAction::Kind::Text:
            // The text may be empty, which submits an empty input field; the object name may not.
            return string("object", false, a_.object) && string("value", true, a_.text);
        case ScriptAction::Kind::Slider: {
            double v = 0;
            if (!string("object", false, a_.object) || !number("value", true, v)) return false;
            a_.value = float(v);
            return true;
        }
        case ScriptAction::Kind::Quit:
            return true;
        case ScriptAction::Kind::Screenshot: {
            if (!string("file", false, a_.file)) return false;
            // A bare "shot.png" has an empty parent, meaning the current folder, and skips the
            // check; "out/shot.png" needs "out" to exist already.
            std::filesystem::path parent = std::filesystem::path(a_.file).parent_path();
            std::error_code ec;
            if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
                return fail("file", "no folder \"" + excerpt(parent.string()) + "\" to write into");
            // The runner asks again just before writing, since the path can change while the run
            // goes on.
            if (!screenshotTargetUsable(a_.file))
                return fail("file", "\"" + excerpt(a_.file) + "\" exists and is not a regular file");
            return true;
        }
        }
        return true;
    }

    const JsonValue& line_;
    ScriptAction& a_;
};

} // namespace

bool underFullScreenAd(const GameObject& control) {
    if (!control.world().device().ads().overlayShown()) return false;
    for (const GameObject* o = &control; o; o = o->transform().parent())
        if (o->get<AdOverlayView>()) return false; // the ad's own close button
    return true;
}

bool screenshotTargetUsable(const std::string& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec); // through links: a link to a device is a device
    return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

const ScriptAction* Script::firstScreenshot() const {
    const ScriptAction* first = nullptr;
    for (const ScriptAction& a : actions)
        if (a.kind == ScriptAction::Kind::Screenshot && (!first || a.line < first->line)) first = &a;
    return first;
}

std::string Script::errorAt(int line, const char* field, const std::string& what) const {
    return path + ":" + std::to_string(line) + ": field \"" + field + "\": " + what;
}

// On failure `out` may hold the actions read so far, still unsorted, so use it only after success.
// An empty file is a valid script with no actions.
bool loadScript(const std::string& path, double frameTime, Script& out, std::string& error) {
    out = Script{};
    out.path = path;
    std::error_code ec;
    // Opening a folder as a stream can succeed on some platforms and fail only on reading, so it
    // gets its own message first.
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a folder, not a script";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the script";
        return false;
    }
    std::string text;
    int lineNumber = 0;
    while (std::getline(in, text)) {
        // Counted before blank lines are skipped, so error messages match the line numbers an
        // editor shows.
        ++lineNumber;
        // Binary mode keeps the carriage return of a CRLF line ending.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.find_first_not_of(" \t") == std::string::npos) continue; // blank lines are allowed
        JsonValue line;
        std::string why;
        if (!parseJson(text, line, why)) {
            error = path + ":" + std::to_string(lineNumber) + ": malformed JSON: " + why;
            return false;
        }
        if (!line.isObject()) {
            error = path + ":" + std::to_string(lineNumber) + ": expected one JSON object on the line";
            return false;
        }
        ScriptAction action;
        action.line = lineNumber;
        LineReader reader(line, action);
        if (!reader.read()) {
            error = out.errorAt(lineNumber, reader.field.c_str(), reader.what);
            return false;
        }
        // The first frame whose time n * frameTime reaches "at"; a microsecond of slack so that
        // "at":1.5 lands on frame 90 at 60 frames a second despite rounding.
        double frames = std::ceil(action.at / frameTime - 1e-6);
        // An "at" of 0 gives frame 0, raised to 1 because frames count from 1. At 60 frames a
        // second, 0.02 is 1.2 frames and becomes frame 2. The cap keeps a huge time within
        // int64_t, where the cast would otherwise be undefined.
        action.frame = std::max<int64_t>(1, int64_t(std::min(frames, 9e15)));
        out.actions.push_back(std::move(action));
    }
    // The loop ends on a read error as well as at the end of the file; without this check a script
    // cut short would run as if complete.
    if (in.bad()) {
        error = path + ": cannot read the script";
        return false;
    }
    // The frame loop's cursor moves on only when an action's frame equals the current one, so an
    // earlier frame placed after a later one would block it and the rest. Stability keeps file
    // order within a frame.
    std::stable_sort(out.actions.begin(), out.actions.end(),
                     [](const ScriptAction& a, const ScriptAction& b) { return a.frame < b.frame; });
    return true;
}

} // namespace zv::app
