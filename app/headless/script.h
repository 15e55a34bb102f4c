#pragma once
// A script of timed actions for a headless run, read from JSON Lines:
//
//     {"at":1.5,"do":"drag","dx":100,"dy":0}
//     {"at":5,"do":"press","object":"Paused"}
//
// Each action runs at the start of the first frame whose time (frames times the frame time) is
// at or after "at"; actions of the same frame run in the order of the file. The whole file is
// checked when it is read: an unknown action, a missing or mistyped field, an unknown field or a
// malformed line is an error naming the line and the field. While the run goes, a press of a
// control that is not there, or that a full-screen ad covers, is such an error too: the run stops
// there and nothing is pressed.

#include "platform/input.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zv {
class GameObject;
}

namespace zv::app {

/// Whether a full-screen ad lies over `control`: while one is on screen it takes every press,
/// from a finger, the mouse, the keys, a pad or a script, and only its own controls answer.
/// Every front end asks this before it presses anything.
bool underFullScreenAd(const GameObject& control);

/// One line of a script.
struct ScriptAction {
    enum class Kind { Drag, Touch, Press, Text, Slider, Quit, Screenshot };
    Kind kind = Kind::Quit;
    double at = 0;                        ///< seconds since the run started
    int64_t frame = 1;                    ///< the frame it runs before (1 is the first frame)
    int line = 0;                         ///< line in the file, for error messages
    TouchPhase phase = TouchPhase::Moved; ///< touch, drag
    Vec2 delta{0, 0};                     ///< touch, drag: finger movement in screen pixels
    std::string object;                   ///< press, text, slider: a name or a path
    std::string text;                     ///< text: the submitted text
    float value = 0;                      ///< slider: the new value
    std::string file;                     ///< screenshot: the PNG to write
};

/// A checked script, its actions in the order they run.
struct Script {
    std::string path;
    std::vector<ScriptAction> actions;
    /// The first action that takes a screenshot, or nullptr.
    const ScriptAction* firstScreenshot() const;
    /// "FILE:LINE: field "NAME": what", the form of every script error.
    std::string errorAt(int line, const char* field, const std::string& what) const;
};

/// Whether a screenshot may be written to `file`: it is missing or a regular file (which is
/// replaced). A folder, a device or a FIFO is never renamed over.
bool screenshotTargetUsable(const std::string& file);

/// Reads and checks `path` for frames of `frameTime` seconds. On failure returns false with one
/// line in `error` naming the file, the line and the field.
bool loadScript(const std::string& path, double frameTime, Script& out, std::string& error);

} // namespace zv::app
