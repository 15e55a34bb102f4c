#include "app/headless/options.h"

#include "app/headless/json.h"
#include "app/headless/settings_file.h"
#include "platform/compat.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>

namespace zv::app {

namespace {

/// The longest run the runner accepts, so that frame counts and times stay exact integers.
constexpr double maxFrames = 1e9;

// Takes the text only when the number uses it to the end, so "60s" fails; the finite test keeps
// out infinities and NaN.
bool readDouble(std::string_view text, double& out) {
    auto [end, ec] = fromChars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// Text that only starts with a number, like "12x", is refused but has already put 12 in `out`; a
// value past 64 bits leaves `out` as it was.
bool readUnsigned(std::string_view text, uint64_t& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

/// A number as the person would write it: 60, 0.001, 1e-300.
std::string shown(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

/// A check on an option's text: returns false when the text is not what the option takes.
using Reader = std::function<bool(const std::string&)>;

/// Adds `--name VALUE`, read by `read`; a bad value gives "--name: expected WHAT, got "VALUE"".
void addValue(CLI::App& app, const std::string& name, const char* expected, Reader read) {
    // The value is read inside the validator, where an empty string tells CLI11 that it is good
    // and any other becomes the message after the option's name. An option given twice is no
    // error; its last value counts. `expected` is kept as a bare pointer, so it has to outlive
    // `app`, as a literal does.
    app.add_option(name)
        ->type_size(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::Validator(
            [expected, read](std::string& value) {
                if (read(value)) return std::string();
                return std::string("expected ") + expected + ", got \"" + excerpt(value) + "\"";
            },
            ""));
}

/// A text option that must not be empty.
Reader text(std::string& into) {
    // The comma expression assigns only after the test has passed, so a refused value leaves
    // `into` alone. `into` is held by reference and must outlive the reader.
    return [&into](const std::string& v) { return !v.empty() && (into = v, true); };
}

/// A number option that must satisfy `ok`.
Reader number(double& into, bool (*ok)(double)) {
    return [&into, ok](const std::string& v) {
        double d = 0;
        return readDouble(v, d) && ok(d) && (into = d, true);
    };
}

} // namespace

// Recognises CLI11's messages by their wording, so it depends on that wording staying the same.
// The first example below becomes "--seconds needs a value", the second "--autoplay takes no
// value"; the flag's name comes without dashes there, so they are added.
std::string describeOptionError(const CLI::ParseError& e) {
    std::string what = e.what();
    // "--seconds: 1 required TEXT missing"
    if (size_t at = what.find(": "); at != std::string::npos && what.find("required") != std::string::npos &&
                                     what.find("missing") != std::string::npos)
        return what.substr(0, at) + " needs a value";
    // "autoplay was given a disallowed flag override"
    if (size_t at = what.find(" was given a disallowed flag override"); at != std::string::npos)
        return "--" + what.substr(0, at) + " takes no value";
    return what; // a check's own message: "--seconds: expected ..., got ..."
}

// Rounds to the nearest frame: 0.01 s at 60 fps is 0.6 and gives 1, 0.001 s is 0.06 and gives 0.
// `parseHeadlessOptions` accepts products up to 1e9 only, well inside int64_t.
int64_t HeadlessOptions::frames() const { return int64_t(std::llround(seconds * fps)); }

bool parseHeadlessOptions(int argc, char** argv, HeadlessOptions& out, std::string& error) {
    out = HeadlessOptions{};
    CLI::App app;
    app.set_help_flag();
    app.allow_extras(); // reported below in our own words
    app.add_flag("--headless")->disable_flag_override();
    app.add_flag("-h,--help", out.help)->disable_flag_override();
    app.add_flag("--version", out.version)->disable_flag_override();
    app.add_flag("--autoplay", out.autoplay)->disable_flag_override();
    app.add_flag("--offline", out.offline)->disable_flag_override();
    addValue(app, "--scene", "a scene name", text(out.scene));
    addValue(app, "--seconds", "a number of seconds, 0 or more",
             number(out.seconds, [](double s) { return s >= 0; }));
    addValue(app, "--fps", "frames per second above 0 and at most 10000",
             number(out.fps, [](double f) { return f > 0 && f <= 10000; }));
    addValue(app, "--seed", "a whole number, 0 or more",
             [&out](const std::string& v) { return readUnsigned(v, out.seed); });
    addValue(app, "--data-dir", "a folder", text(out.dataDir));
    addValue(app, "--script", "a file", text(out.scriptPath));
    addValue(app, "--trace", "a file", text(out.tracePath));
    addValue(app, "--backend", "an address http://host:port", [&out](const std::string& v) {
        return isWebAddress(v) && (out.backendUrl = v, true);
    });
    addValue(app, "--record", "a file", text(out.recordPath));
    addValue(app, "--record-run", "a file", text(out.recordRunPath));
    addValue(app, "--run-seed", "16 hexadecimal digits", [&out](const std::string& v) {
        if (v.size() != 16 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
        out.runSeed = std::stoull(v, nullptr, 16);
        return true;
    });
    addValue(app, "--replay", "a file", text(out.replayPath));
    addValue(app, "--verify-replay", "a file",
             [&out](const std::string& v) { return text(out.replayPath)(v) && (out.verifyReplay = true); });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        error = describeOptionError(e);
        return false;
    }
    if (!app.remaining().empty()) {
        error = "unknown option " + excerpt(app.remaining().front()) + " (see --help)";
        return false;
    }
    if (out.help || out.version) return true;
    if (!out.replayPath.empty()) {
        const char* with = out.verifyReplay ? "--verify-replay" : "--replay";
        const char* clash = !out.scriptPath.empty()   ? "--script"
                            : out.autoplay            ? "--autoplay"
                            : !out.recordPath.empty() ? "--record"
                            : !out.recordRunPath.empty() ? "--record-run"
                            : !out.dataDir.empty()    ? "--data-dir"
                                                      : nullptr;
        if (clash) {
            error =
                std::string(with) + " plays the recording's own input in a folder of its own; drop " + clash;
            return false;
        }
    }
    if (out.runSeed && !out.verifyReplay) {
        error = "--run-seed goes with --verify-replay: it re-plays a run under the seed its key was issued with";
        return false;
    }
    // Checked on the product itself: rounding first would turn a run too long to count into none.
    const double frames = out.seconds * out.fps;
    if (!(frames <= maxFrames)) {
        error = "--seconds: the run would last more than " + std::to_string(int64_t(maxFrames)) +
                " frames; the longest run at " + shown(out.fps) + " frames per second is " +
                shown(maxFrames / out.fps) + " seconds";
        return false;
    }
    if (out.seconds > 0 && out.frames() == 0) {
        error = "--seconds: " + shown(out.seconds) + " seconds at " + shown(out.fps) +
                " frames per second is less than one frame; a run lasts 0 or 1 to " +
                std::to_string(int64_t(maxFrames)) + " frames";
        return false;
    }
    return true;
}

const char* versionLine() { return "zelvora " ZV_VERSION; }

// Returns a literal, so the caller frees nothing. It repeats the defaults of `HeadlessOptions` and
// the limit `maxFrames` as plain text: 60 seconds, 60 frames per second, seed 1 and 1000000000
// frames. A change to one of them, or to an option above, has to be made here as well.
const char* headlessUsage() {
    return R"(usage: zelvora --headless [options]

Runs the game without a window at a fixed frame time, deterministically under a seed.

  --scene NAME     scene to open (default: the first scene, "Splash")
  --seconds S      how long to run, in seconds of frames (default 60); a run lasts at most
                   1000000000 frames (seconds times frames per second)
  --fps F          frames per second; each frame lasts exactly 1/F s (default 60)
  --seed N         random seed (default 1); the same seed and script give the same run
  --data-dir DIR   folder for this run's store (DIR/prefs.dat), device identifier, cache and
                   settings.ini; one game at a time uses it. Default: $ZELVORA_DATA_DIR, else
                   the player's folders: $XDG_DATA_HOME/zelvora (~/.local/share/zelvora), with
                   settings.ini from $XDG_CONFIG_HOME/zelvora (~/.config/zelvora) unless the
                   data folder has one, and the cache in $XDG_CACHE_HOME/zelvora (~/.cache/zelvora)
  --script FILE    timed actions, one JSON object a line, each run at the start of the first
                   frame whose time is at or after "at":
                     {"at":1.5,"do":"drag","dx":100,"dy":0}
                     {"at":2,"do":"touch","phase":"began|moved|stationary|ended","dx":0,"dy":0}
                     {"at":5,"do":"press","object":"Paused"}   (a name or a path "Tile3/Buy")
                     {"at":6,"do":"text","object":"NameField","value":"Ace"}
                     {"at":7,"do":"slider","object":"VolumeSlider","value":0.5}
                     {"at":8,"do":"screenshot","file":"shot.png"}
                     {"at":9,"do":"quit"}
                   a full-screen ad is closed by pressing its close button, "AdClose"
                   dx and dy are pixels of the 1125 x 2000 phone screen (y up); in the level
                   one pixel moves the aircraft 0.005 world units, 1/2000 of the screen's
                   height. A screenshot is of that screen, 1125 x 2000.
  --trace FILE     write what happens as JSON Lines: scene loads, clones, destroys, log lines,
                   store writes, sounds and button presses, each with "frame" and "time"
  --backend URL    the game backend to use, "http://host:port" (default: backendUrl in settings.ini,
                   else the game's own service on a loopback port, its database DIR/backend.db).
                   Headless runs wait for the backend's answers between frames, so a run with the
                   same seed, script and backend data gives the same trace
  --autoplay       let the bot play (after the script's actions of each frame)
  --record FILE    record the session (its start, every frame's input and a state hash every
                   300 frames) into FILE
  --record-run FILE
                   write the last level run's own recording (from the level's load, under the
                   run's key when it had one) into FILE: what a SUBMIT sends
  --replay FILE    play a recording back: its seed, frame rate, scene, store and input, in a
                   data folder of its own; a state that differs from the recorded one is told
                   on standard error
  --verify-replay FILE
                   play a recording back as fast as possible and stop at the first state hash
                   that differs, naming the frame and the parts of the state
  --run-seed HEX   with --verify-replay: play the recording's run under this seed (the one the
                   service issued with the run's key) rather than the one the recording names
  --offline        the device reports no network: ads fail to load, online requests fail
  --help           print this text
  --version        print the version (see also: man zelvora)

At the end one JSON summary line is printed on standard output. Error-log lines of the run are
also printed on standard error.

Exit status:
  0  the run ended and its progress is saved (a verified replay: every hash agrees)
  1  a verified replay left its recording: one line names the frame and the parts
  2  bad options, scripts or paths, a damaged, cut short or other-version recording, or
     another Zelvora is using the data folder: one error line on standard error, and the
     store is not touched
  3  the run ended but its progress could not be saved (a store that cannot be written or
     read): the summary says "saved":false
  4  the run ended but the newest saved progress could not be loaded: the newest copy of
     the store was damaged, is kept as DIR/prefs.dat.damaged-N, and the run went on from an
     older copy or from nothing (this status wins over 3; the error line tells both)
)";
}

} // namespace zv::app
