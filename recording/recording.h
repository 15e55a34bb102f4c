#pragma once
// What a recording holds: how the run began (its header), each frame's input, and a sample of the
// run's state every few seconds. The input is what the player did and what the game received
// from outside (the backend's answers, HTTP GETs, the key a level run is played under), so a
// replay needs no service. It holds no secret: a password field's text is written as as many "*"
// as it has characters (all the game reads of it besides sending it), and a login's session
// ticket, the keys of runs to come and a watched run's recording are left out of their answers.
//
// A recording is of a session (from the application's start, the headless runner's `--record`)
// or of one level run (from the level's load to the run's end: what a run submits, and what the
// window and the page keep). A run's own recording holds no menu and no typing but masked: every
// character of a typed text but a space is written as "*".
// The file form is written by RecordingWriter and read back by RecordingReader:
//
//   "ZVREPLAY", format version, header fields, then records:
//     0x00..0x7F   1 to 128 frames without input
//     0x80..0xBF   1 to 64 frames whose fingers keep moving as in the frame before
//     0xC0 | bits  one frame: 1 touches, 2 widget actions, 4 a frame time of its own
//     0xF0         a state sample taken after a frame
//     0xF1         an answer from outside, reaching the game at the start of the next frame
//     0xF2         the key the level loading in the next frame is played under
//     0xFE         the end, with the number of frames
//   and a CRC-32 of everything before it.

#include "platform/device.h"
#include "platform/input.h"
#include "platform/prefs.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::replay {

/// The version of the file form; a reader refuses any other. Version 1 had no answers from
/// outside: its replays asked a service of their own. Version 2 had no run keys and no generator
/// states: its recordings began with their session. Version 3 had no world clock: a run's own
/// recording played on a clock of its own.
constexpr uint32_t kFormatVersion = 4;
/// The longest answer body a recording holds.
constexpr size_t kMaxAnswerBytes = 1 << 20;
/// The state is sampled after every this many frames (and after the last one).
constexpr int64_t kSampleEveryFrames = 300;
/// The longest frame the front ends step: a stall (a slow disk, a dragged window, a tab in the
/// background) never moves the game on by more than this.
constexpr double kLongestFrameSeconds = 1.0 / 20;

/// Set in a touch's phase byte when its position is the last frame's plus its movement.
constexpr uint8_t kFollows = 0x08;

/// Which front end made the recording.
enum class FrontEnd : uint8_t { Headless = 0, Window = 1 };

/// How the run began: everything besides the input that decides how it plays.
struct RecordingHeader {
    uint32_t formatVersion = kFormatVersion;
    std::string gameVersion; ///< the version of the game that recorded it
    uint64_t seed = 1;       ///< the world's random seed
    double fps = 60;         ///< frames per second; a frame lasts 1/fps unless it says otherwise
    std::string scene;       ///< the scene the run opened
    FrontEnd frontEnd = FrontEnd::Headless;
    bool offline = false;   ///< the device reported no network
    int64_t startClock = 0; ///< the device clock at the start of its session, in seconds since 1970 (UTC)
    /// The world's clock when the recording began (a run's own begins mid-session): its game
    /// seconds, its unscaled seconds (the session's, which the device clock counts past
    /// `startClock`) and the frames it had begun. A replay's world starts there.
    double worldTime = 0;
    double worldUnscaledTime = 0;
    uint64_t worldFrames = 0;
    std::array<uint64_t, 4> generator{};   ///< the world's random generator when the recording began
    std::array<uint64_t, 4> adGenerator{}; ///< the ad network's fill draws then
    /// A full-screen ad on screen then (it outlives the scene it was shown in): 0 none, 1 an
    /// interstitial, 2 a rewarded ad; its seconds left; whether its reward came.
    uint8_t adOnScreen = 0;
    double adSecondsLeft = 0;
    bool adEarned = false;
    /// The key of the level run the recording is of (the service issued it and checks it); ""
    /// when it is of no run under a key. `seed` is then the key's seed.
    std::string runKey;
    std::map<std::string, Preferences::Value> store;           ///< the store as the run found it
    std::vector<std::pair<std::string, std::string>> settings; ///< settings.ini values that shape play
};

/// The key a level run is played under, with its seed: input from outside, as the service's answers.
struct RunKeyRecord {
    std::string runKey; ///< 32 hexadecimal digits
    uint64_t seed = 0;
};

/// The longest run key a recording holds.
constexpr size_t kMaxRunKeyBytes = 64;

/// One action on a widget, in the order the front end did it before the frame ran.
struct WidgetAction {
    enum class Kind : uint8_t { Press = 0, Text = 1, Slider = 2 };
    Kind kind = Kind::Press;
    uint32_t widget = 0; ///< the widget's place among the world's objects carrying that kind
    std::string name;    ///< the widget's object name, to say which one when it cannot be found
    std::string text;    ///< typed text (Text)
    float value = 0;     ///< the slider's new value (Slider)
};

/// One frame's input.
struct RecordedFrame {
    double frameSeconds = 0;           ///< the time the frame stepped
    std::vector<Touch> touches;        ///< the fingers the game saw
    std::vector<WidgetAction> actions; ///< presses, typed text and slider moves before the frame
};

/// The parts of the run's state a sample holds; the hash covers all of them.
struct StateSample {
    int64_t frame = 0;   ///< frames run when it was taken
    uint64_t random = 0; ///< the next number the world's generator would give
    int32_t score = -1;  ///< -1 for each part when there is no level or no aircraft
    int32_t coins = -1;
    int32_t lives = -1;
    int32_t weaponLevel = -1;
    float x = 0, y = 0;       ///< the aircraft's position
    uint32_t objects = 0;     ///< live scene objects
    uint64_t objectNames = 0; ///< the live objects counted by name (template), as one hash

    /// A 64-bit hash of every part but the frame.
    uint64_t hash() const;
    /// The parts in which `now` differs from this one, as "score 10 (recorded 20), lives ...";
    /// empty when they agree.
    std::string differences(const StateSample& now) const;
};

} // namespace zv::replay

namespace zv::replay {
/// FNV-1a, 64 bits: the hash a sample takes of each live object's name.
uint64_t fnv1a64(std::string_view bytes);
/// The game's version, as recordings note it ("0.1.0").
const char* gameVersion();
/// The device clock of a recorded run: `startClock` (seconds since 1970, read as UTC) plus the
/// run's whole seconds, so that dates in log lines and labels come out the same on replay.
LocalDateTime runClock(int64_t startClock, double runSeconds);
/// Now on the local clock, in seconds since 1970 read as UTC: how a played run notes its start.
int64_t localClockNow();
} // namespace zv::replay
