#pragma once
// Plays a recording into a world: before each frame it hands the device the recorded answers from
// outside and the run host the keys of the runs that begin, does the recorded widget actions and
// sets the recorded touches, exactly as the front end did; between frames it compares the run's
// state with the recorded samples. A front end makes its device hold every request
// (`Device::holdRequests`, before the first scene loads: no service is asked anything), calls
// `prepare` before that load, then, for every frame:
//
//     if (!playback.beforeStep(world)) stop;          // the recording is over
//     world.step(playback.frameSeconds());
//
// and `playback.finish(world)` after the last one.

#include "recording/recording_reader.h"

#include <optional>
#include <string>
#include <vector>

namespace zv {
class World;
class Preferences;
} // namespace zv
namespace zv::scenes {
struct GameSettings;
}

namespace zv::replay {

/// The first place where a replayed run left the recorded one.
struct Drift {
    int64_t frame = 0;   ///< after this many frames
    std::string message; ///< "frame 600: ... differs: score 10 (recorded 20)"
};

class Playback {
public:
    /// Plays `recording`, already opened and checked.
    explicit Playback(RecordingReader recording) : reader_(std::move(recording)) {}

    /// How the recorded run began.
    const RecordingHeader& header() const { return reader_.header(); }
    /// Frames in the recording.
    int64_t frames() const { return reader_.frames(); }
    /// Puts the recorded settings that shape play over `settings`.
    void applySettings(scenes::GameSettings& settings) const;
    /// Writes the store as the recorded run found it into `store` (before the first scene loads).
    void restoreStore(Preferences& store) const;
    /// Before the first scene loads: sets the generators as they stood when the recording began
    /// and hands the world's run host the key of the run the recording begins with, played under
    /// `issuedSeed` when given (the seed the service issued with that key) rather than the
    /// recording's own.
    void prepare(World& world, std::optional<uint64_t> issuedSeed = std::nullopt);

    /// Checks the samples taken after the last frame, then hands `world` the next frame's input.
    /// Returns false (and does nothing) when the recording is over.
    bool beforeStep(World& world);
    /// The time the frame about to run lasts.
    double frameSeconds() const { return reader_.frame().frameSeconds; }
    /// Checks the samples after the last frame.
    void finish(World& world);

    /// The first drift found, if any.
    const std::optional<Drift>& drift() const { return drift_; }
    /// Samples that agreed.
    int agreed() const { return agreed_; }
    /// Frames played.
    int64_t played() const { return played_; }

private:
    void check(World& world, const StateSample& recorded);
    void act(World& world, const WidgetAction& a);
    void drifted(std::string message);

    RecordingReader reader_;
    bool framePending_ = false;          ///< `prepare` read the first frame's record ahead
    std::vector<ServiceAnswer> answers_; ///< the next frame's, read before its input
    std::optional<Drift> drift_;
    int agreed_ = 0;
    int64_t played_ = 0;
};

} // namespace zv::replay
