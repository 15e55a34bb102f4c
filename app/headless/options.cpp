#include "app/headless/options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace zv::app {

namespace {

/// The longest run the runner accepts, so that frame counts and times stay exact integers.
constexpr double maxFrames = 1e9;

bool readDouble(std::string_view text, double& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

bool readUnsigned(std::string_view text, uint64_t& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

int64_t HeadlessOptions::frames() const { return int64_t(std::llround(seconds * fps)); }

bool parseHeadlessOptions(int argc, char** argv, HeadlessOptions& out, std::string& error) {
    out = HeadlessOptions{};
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg;
        std::string_view value;
        bool inlineValue = false;
        if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        auto flag = [&]() {
            if (!inlineValue) return true;
            error = std::string(name) + " takes no value";
            return false;
        };
        auto takeValue = [&]() {
            if (inlineValue) return true;
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto bad = [&](const char* expected) {
            error = std::string(name) + ": expected " + expected + ", got \"" + std::string(value) + "\"";
            return false;
        };

        auto setFlag = [&](bool& into) { return flag() && (into = true); };
        auto text = [&](std::string& into, const char* expected) {
            if (!takeValue()) return false;
            if (value.empty()) return bad(expected);
            into = value;
            return true;
        };

        bool ok = false;
        if (name == "--headless")
            ok = flag();
        else if (name == "--help" || name == "-h")
            ok = setFlag(out.help);
        else if (name == "--autoplay")
            ok = setFlag(out.autoplay);
        else if (name == "--offline")
            ok = setFlag(out.offline);
        else if (name == "--scene")
            ok = text(out.scene, "a scene name");
        else if (name == "--seconds")
            ok = takeValue() && ((readDouble(value, out.seconds) && out.seconds >= 0) ||
                                 bad("a number of seconds, 0 or more"));
        else if (name == "--fps")
            ok = takeValue() && ((readDouble(value, out.fps) && out.fps > 0 && out.fps <= 10000) ||
                                 bad("frames per second above 0 and at most 10000"));
        else if (name == "--seed")
            ok = takeValue() && (readUnsigned(value, out.seed) || bad("a whole number, 0 or more"));
        else if (name == "--data-dir")
            ok = text(out.dataDir, "a folder");
        else if (name == "--script")
            ok = text(out.scriptPath, "a file");
        else if (name == "--trace")
            ok = text(out.tracePath, "a file");
        else if (name == "--record")
            ok = text(out.recordPath, "a file");
        else if (name == "--replay")
            ok = text(out.replayPath, "a file");
        else if (name == "--verify-replay")
            ok = text(out.replayPath, "a file") && (out.verifyReplay = true);
        else
            error = "unknown option " + std::string(name) + " (see --help)";
        if (!ok) return false;
    }
    if (!out.replayPath.empty()) {
        const char* with = out.verifyReplay ? "--verify-replay" : "--replay";
        const char* clash = !out.scriptPath.empty()   ? "--script"
                            : out.autoplay            ? "--autoplay"
                            : !out.recordPath.empty() ? "--record"
                            : !out.dataDir.empty()    ? "--data-dir"
                                                      : nullptr;
        if (clash) {
            error =
                std::string(with) + " plays the recording's own input in a folder of its own; drop " + clash;
            return false;
        }
    }
    if (!out.help && double(out.frames()) > maxFrames) {
        error = "--seconds: the run would last more than " + std::to_string(int64_t(maxFrames)) + " frames";
        return false;
    }
    return true;
}

const char* headlessUsage() {
    return R"(usage: zelvora --headless [options]

Runs the game without a window at a fixed frame time, deterministically under a seed.

  --scene NAME     scene to open (default: the first scene, "Splash")
  --seconds S      how long to run, in seconds of frames (default 60)
  --fps F          frames per second; each frame lasts exactly 1/F s (default 60)
  --seed N         random seed (default 1); the same seed and script give the same run
  --data-dir DIR   folder for this run's store (DIR/prefs.dat), device identifier, cache and
                   settings.ini (default: the user's data folder)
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
  --autoplay       let the bot play (after the script's actions of each frame)
  --record FILE    record the run (its start, every frame's input and a state hash every
                   300 frames) into FILE
  --replay FILE    play a recording back: its seed, frame rate, scene, store and input; a state
                   that differs from the recorded one is reported on standard error
  --verify-replay FILE
                   play a recording back as fast as possible; exit status 1 at the first state
                   hash that differs (naming the frame and the parts), 0 when all agree
  --offline        the device reports no network: ads fail to load, online requests fail
  --help           print this text

At the end one JSON summary line is printed on standard output. Bad options, scripts, paths or
recordings (damaged, cut short, another format version) give one error line on standard error
and exit status 2.
)";
}

} // namespace zv::app
