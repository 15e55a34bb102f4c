#pragma once
// Records a run as it is played: the input where it reaches the game and a state sample every
// few seconds. A front end calls, for every frame:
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
// the start of a frame, and are written before that frame's input.

#include "recording/recording_writer.h"

#include "platform/widgets.h"
#include "platform/world.h"

#include <map>

namespace zv::scenes {
struct GameSettings;
}

namespace zv::replay {

class Recorder final : public WorldObserver {
public:
    /// Starts recording `world`, which is about to run its first frame.
    Recorder(World& world, const RecordingHeader& header);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /// The header of a run that starts now in `world`: the game version, the store as it stands,
    /// the settings that shape play and the given seed, frame rate, scene and clock.
    static RecordingHeader headerFor(World& world, const scenes::GameSettings& settings, uint64_t seed,
                                     double fps, std::string scene, FrontEnd frontEnd, int64_t startClock);

    /// A front end typed `text` into `field` (after calling its submit). A password field's text
    /// is written as as many "*" as it has characters.
    void typed(const InputField& field, const std::string& text);
    /// A front end moved `slider` to `value` (after setting it).
    void slid(const Slider& slider, float value);
    /// Notes this frame's input; call just before the world steps it.
    void beforeStep(double frameSeconds);
    /// Samples the state when it is due; call just after the world stepped.
    void afterStep();

    /// The recording so far, sealed (with a last sample when the last frame has none).
    std::vector<uint8_t> finish();
    /// Writes `finish()` to `path` (through a temporary file, so a reader never sees half of one).
    bool save(const std::string& path, std::string& error);
    /// Frames recorded.
    int64_t frames() const { return writer_.frames(); }
    /// The frames recorded before `scene` was last loaded (0 when it was not loaded while
    /// recording): where a run in that scene begins.
    int64_t lastLoadOf(const std::string& scene) const {
        auto it = loads_.find(scene);
        return it == loads_.end() ? 0 : it->second;
    }

    void sceneLoaded(const std::string& name) override;
    void cloned(const GameObject& templ, const GameObject& clone) override;
    void destroyed(const GameObject& object) override;
    void soundPlayed(const AudioSource& source) override;
    void buttonPressed(const GameObject& button) override;

private:
    World& world_;
    WorldObserver* next_;
    RecordingWriter writer_;
    std::vector<WidgetAction> actions_; ///< this frame's, so far
    Touch touches_[16];                 ///< this frame's fingers, from `beforeStep` to `afterStep`
    int touchCount_ = 0;
    double frameSeconds_ = 0;
    bool stepping_ = false;
    int64_t sampled_ = 0;                               ///< the frame of the last sample
    std::map<std::string, int64_t, std::less<>> loads_; ///< scene name: frames before its last load
};

} // namespace zv::replay
