#pragma once
// Records play as it happens: the input where it reaches the game and a state sample every few
// seconds, into two recordings at once: the session's, from its first frame (when the front end
// keeps it), and each level run's own, from the level's load (with the store as the level found
// it, the generators as they stood and the run's key) to the run's end. A front end calls, for
// every frame:
//
//     ...its own input: touches into world.input(), presses, typed text, slider moves...
//     recorder.beforeStep(frameSeconds);
//     world.step(frameSeconds);
//     recorder.afterStep();
//
// Button presses are seen through the world's observer; typed text and slider moves the front
// end reports with `typed` and `slid` (the game itself moves sliders too, and those are not
// input). The recorder passes every observer call on to the observer it found. The answers from
// outside it hears from the world's device (`Device::observeAnswers`): they reach the game at
// the start of a frame, and are written before that frame's input. A level tells it where a run
// begins (`beginRun`); the next scene to load ends that run.

#include "recording/recording_writer.h"

#include "platform/widgets.h"
#include "platform/world.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zv::scenes {
struct GameSettings;
}

namespace zv::replay {

/// A level run's own recording, sealed.
struct RecordedRun {
    std::vector<uint8_t> recording;
    int score = 0;      ///< the score of its last state sample
    std::string runKey; ///< "" for a run without a key
};

class Recorder final : public WorldObserver {
public:
    /// Starts recording `world`, which is about to load its first scene: `header` says how its
    /// session began; the session's own recording is kept only with `keepSession`.
    Recorder(World& world, const RecordingHeader& header, bool keepSession);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /// The header of a session that starts now in `world`: the game version, the store as it
    /// stands, the settings that shape play, the generators and the given seed, frame rate,
    /// scene and clock.
    static RecordingHeader headerFor(World& world, const scenes::GameSettings& settings, uint64_t seed,
                                     double fps, std::string scene, FrontEnd frontEnd, int64_t startClock);

    /// A level begins a run now, as its scene loads, under `key` (none: a claim): its own
    /// recording starts with the next frame. The session's notes the key before that frame.
    void beginRun(const std::optional<RunKeyRecord>& key);
    /// Called with each run's recording when it ends: the next scene loads, or the front end
    /// ends it (`endRun`) before it lets the recorder go.
    std::function<void(RecordedRun)> runEnded;

    /// A front end typed `text` into `field` (after calling its submit). A password field's text
    /// is written as as many "*" as it has characters.
    void typed(const InputField& field, const std::string& text);
    /// A front end moved `slider` to `value` (after setting it).
    void slid(const Slider& slider, float value);
    /// Notes this frame's input; call just before the world steps it.
    void beforeStep(double frameSeconds);
    /// Samples the state when it is due; call just after the world stepped.
    void afterStep();

    /// The session's recording so far, sealed (with a last sample when the last frame has none);
    /// empty when the session is not kept.
    std::vector<uint8_t> finish();
    /// Writes `finish()` to `path` (through a temporary file, so a reader never sees half of one).
    bool save(const std::string& path, std::string& error);
    /// The run in progress so far, sealed; none when no run is being recorded.
    std::optional<RecordedRun> runSoFar();
    /// Ends the run in progress (handing it to `runEnded`).
    void endRun();
    /// Frames of the session recorded.
    int64_t frames() const { return frames_; }

    void sceneLoaded(const std::string& name) override;
    void cloned(const GameObject& templ, const GameObject& clone) override;
    void destroyed(const GameObject& object) override;
    void soundPlayed(const AudioSource& source) override;
    void buttonPressed(const GameObject& button) override;

private:
    /// One recording being written: the writer, where its numbering of requests starts, and its
    /// sampling.
    struct Track {
        explicit Track(const RecordingHeader& header) : writer(header) {}
        RecordingWriter writer;
        uint32_t firstGet = 0, firstBackend = 0; ///< requests made before it began
        int64_t sampled = 0;                    ///< the frame of its last sample
        int lastScore = -1;
        int scoreLeft = -1; ///< the level's score as its last frame left it
        std::string runKey;
        bool masked = false; ///< typed texts are masked
    };
    void write(Track& track, double frameSeconds);
    void answered(const ServiceAnswer& a);
    /// The recording so far, with a last sample when the last frame has none and its state is
    /// still there to sample (`stateThere`); the score it ends with.
    std::vector<uint8_t> seal(Track& track, bool stateThere = true);
    /// Ends the run in progress; `stateThere` false when its scene is already gone.
    void finishRun(bool stateThere);

    World& world_;
    WorldObserver* next_;
    RecordingHeader template_; ///< a run's header but for what its start fills in
    std::unique_ptr<Track> session_;
    std::unique_ptr<Track> run_;
    std::optional<RecordingHeader> runStarting_; ///< begun during this frame: recorded from the next
    std::vector<WidgetAction> actions_;          ///< this frame's, so far
    Touch touches_[16];                          ///< this frame's fingers, from `beforeStep` to `afterStep`
    int touchCount_ = 0;
    double frameSeconds_ = 0;
    bool stepping_ = false;
    int64_t frames_ = 0;
};

} // namespace zv::replay
