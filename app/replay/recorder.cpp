#include "app/replay/recorder.h"

#include "recording/byte_io.h"

#include "app/replay/state_sample.h"
#include "app/replay/widget_index.h"
#include "platform/device.h"
#include "platform/widgets.h"
#include "scenes/game_settings.h"

#include <algorithm>

namespace zv::replay {

Recorder::Recorder(World& world, const RecordingHeader& header)
    : world_(world), next_(world.observer), writer_(header) {
    world.observer = this;
    actions_.reserve(8);
    world.device().observeAnswers([this](const ServiceAnswer& a) { writer_.answer(a); });
}

Recorder::~Recorder() {
    world_.device().observeAnswers({});
    if (world_.observer == this) world_.observer = next_;
}

RecordingHeader Recorder::headerFor(World& world, const scenes::GameSettings& settings, uint64_t seed,
                                    double fps, std::string scene, FrontEnd frontEnd, int64_t startClock) {
    RecordingHeader h;
    h.gameVersion = gameVersion();
    h.seed = seed;
    h.fps = fps;
    h.scene = std::move(scene);
    h.frontEnd = frontEnd;
    h.offline = !world.device().internetReachable();
    h.startClock = startClock;
    h.store = world.prefs().values();
    // The ad network's fill and failure shape what a run sees; the rest of settings.ini are
    // addresses and identifiers (and a secret key, which must never land in a recording).
    h.settings = {{"adFillRate", settings.adFillRate}, {"adFailure", settings.adFailure}};
    return h;
}

void Recorder::typed(const InputField& field, const std::string& text) {
    std::string written = text;
    if (field.password) {
        // UTF-8: one character per byte that does not continue a character.
        const auto characters =
            std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
        written.assign(size_t(characters), '*');
    }
    WidgetAction a{WidgetAction::Kind::Text, widgetIndex<InputField>(world_, field.object()),
                   field.object().name(), std::move(written), 0};
    actions_.push_back(std::move(a));
}

void Recorder::slid(const Slider& slider, float value) {
    WidgetAction a{WidgetAction::Kind::Slider,
                   widgetIndex<Slider>(world_, slider.object()),
                   slider.object().name(),
                   {},
                   value};
    actions_.push_back(std::move(a));
}

void Recorder::buttonPressed(const GameObject& button) {
    // Presses made while the frame runs are the game's own doing, not input.
    if (!stepping_)
        actions_.push_back(WidgetAction{
            WidgetAction::Kind::Press, widgetIndex<Button>(world_, button), button.name(), {}, 0});
    if (next_) next_->buttonPressed(button);
}

void Recorder::beforeStep(double frameSeconds) {
    const Input& in = world_.input();
    // The touches are kept in one small array; a frame has one or two fingers at most. They are
    // written after the frame, behind the answers that reach the game at its start.
    touchCount_ = std::min(in.touchCount(), 16);
    for (int i = 0; i < touchCount_; ++i) touches_[i] = in.touch(i);
    frameSeconds_ = frameSeconds;
    stepping_ = true;
}

void Recorder::afterStep() {
    writer_.frame(frameSeconds_, std::span<const Touch>(touches_, size_t(touchCount_)), actions_);
    actions_.clear();
    stepping_ = false;
    if (writer_.frames() % kSampleEveryFrames == 0) {
        writer_.sample(takeSample(world_, writer_.frames()));
        sampled_ = writer_.frames();
    }
}

std::vector<uint8_t> Recorder::finish() {
    if (sampled_ != writer_.frames()) {
        writer_.sample(takeSample(world_, writer_.frames()));
        sampled_ = writer_.frames();
    }
    return writer_.finish();
}

bool Recorder::save(const std::string& path, std::string& error) {
    return writeWholeFile(path, finish(), error);
}

void Recorder::sceneLoaded(const std::string& name) {
    loads_[name] = writer_.frames();
    if (next_) next_->sceneLoaded(name);
}
void Recorder::cloned(const GameObject& templ, const GameObject& clone) {
    if (next_) next_->cloned(templ, clone);
}
void Recorder::destroyed(const GameObject& object) {
    if (next_) next_->destroyed(object);
}
void Recorder::soundPlayed(const AudioSource& source) {
    if (next_) next_->soundPlayed(source);
}

} // namespace zv::replay
