#include "app/replay/recorder.h"

#include "recording/byte_io.h"

#include "app/replay/state_sample.h"
#include "app/replay/widget_index.h"
#include "platform/device.h"
#include "platform/widgets.h"
#include "scenes/game_settings.h"
#include "services/device.h"

#include <algorithm>

namespace zv::replay {

namespace {

/// The ad network's draws and the ad on screen, and the requests made so far, of a device that
/// has them.
struct DeviceNow {
    std::array<uint64_t, 4> ads{};
    LocalAdNetwork::OnScreen onScreen;
    HeadlessDevice::RequestsMade requests;
};
DeviceNow deviceNow(World& world) {
    DeviceNow now;
    if (auto* device = dynamic_cast<HeadlessDevice*>(&world.device())) {
        now.ads = device->ads().drawState();
        now.onScreen = device->ads().onScreen();
        now.requests = device->requestsMade();
    }
    return now;
}

/// Every character of `text` but a space as "*": a run's own recording keeps what the game reads
/// of typed text (its length, whether it is blank), not the text.
std::string masked(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue; // the rest of a UTF-8 character
        out += c == ' ' ? ' ' : '*';
    }
    return out;
}

} // namespace

Recorder::Recorder(World& world, const RecordingHeader& header, bool keepSession)
    : world_(world), next_(world.observer), template_(header) {
    if (keepSession) session_ = std::make_unique<Track>(header);
    world.observer = this;
    actions_.reserve(8);
    world.device().observeAnswers([this](const ServiceAnswer& a) { answered(a); });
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
    h.generator = world.random().state();
    h.adGenerator = deviceNow(world).ads;
    h.store = world.prefs().values();
    // The ad network's fill and failure shape what a run sees; the rest of settings.ini are
    // addresses and identifiers (and a secret key, which must never land in a recording).
    h.settings = {{"adFillRate", settings.adFillRate}, {"adFailure", settings.adFailure}};
    return h;
}

void Recorder::beginRun(const std::optional<RunKeyRecord>& key) {
    finishRun(false); // the level that begins it replaced the scene of the run before
    if (key && session_) session_->writer.runKey(*key);
    RecordingHeader h = template_;
    h.scene = world_.sceneName();
    h.seed = key ? key->seed : template_.seed;
    h.runKey = key ? key->runKey : std::string();
    h.offline = !world_.device().internetReachable();
    h.worldTime = world_.time().time;
    h.worldUnscaledTime = world_.time().unscaledTime;
    h.worldFrames = world_.time().frameCount;
    h.generator = world_.random().state();
    const DeviceNow now = deviceNow(world_);
    h.adGenerator = now.ads;
    h.adOnScreen = now.onScreen.kind;
    h.adSecondsLeft = now.onScreen.secondsLeft;
    h.adEarned = now.onScreen.earned;
    h.store = world_.prefs().values();
    run_ = std::make_unique<Track>(h);
    run_->firstGet = now.requests.gets;
    run_->firstBackend = now.requests.backend;
    run_->runKey = h.runKey;
    run_->masked = true;
    // Begun while a frame runs (the level loads at its end): the run is recorded from the next.
    if (stepping_) runStarting_ = h;
}

void Recorder::answered(const ServiceAnswer& a) {
    for (Track* track : {session_.get(), run_.get()}) {
        if (!track) continue;
        const uint32_t first = a.kind == ServiceAnswer::Kind::Backend ? track->firstBackend : track->firstGet;
        if (a.request < first) continue; // asked before the recording began: not its input
        ServiceAnswer numbered = a;
        numbered.request -= first;
        track->writer.answer(numbered);
    }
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

void Recorder::write(Track& track, double frameSeconds) {
    const std::span<const Touch> touches(touches_, size_t(touchCount_));
    if (track.masked && std::any_of(actions_.begin(), actions_.end(),
                                    [](const WidgetAction& a) { return a.kind == WidgetAction::Kind::Text; })) {
        std::vector<WidgetAction> hidden = actions_;
        for (WidgetAction& a : hidden)
            if (a.kind == WidgetAction::Kind::Text) a.text = masked(a.text);
        track.writer.frame(frameSeconds, touches, hidden);
    } else {
        track.writer.frame(frameSeconds, touches, actions_);
    }
    if (track.writer.frames() % kSampleEveryFrames == 0) {
        const StateSample s = takeSample(world_, track.writer.frames());
        track.writer.sample(s);
        track.sampled = track.writer.frames();
        track.lastScore = s.score;
    }
}

void Recorder::afterStep() {
    ++frames_;
    if (session_) write(*session_, frameSeconds_);
    if (run_ && !runStarting_) {
        write(*run_, frameSeconds_);
        run_->scoreLeft = levelScore(world_);
    }
    runStarting_.reset();
    actions_.clear();
    stepping_ = false;
}

std::vector<uint8_t> Recorder::seal(Track& track, bool stateThere) {
    if (track.sampled != track.writer.frames()) {
        if (stateThere) {
            const StateSample s = takeSample(world_, track.writer.frames());
            track.writer.sample(s);
            track.sampled = track.writer.frames();
            track.lastScore = s.score;
        } else {
            // The next scene has replaced what the last frames left: a sample now would be of
            // that scene, and no re-play of the run would agree with it. The frames since the
            // last sample go unsampled; the score is what their re-play comes to.
            track.lastScore = track.scoreLeft;
        }
    }
    return track.writer.finish();
}

std::vector<uint8_t> Recorder::finish() { return session_ ? seal(*session_) : std::vector<uint8_t>{}; }

bool Recorder::save(const std::string& path, std::string& error) {
    return writeWholeFile(path, finish(), error);
}

std::optional<RecordedRun> Recorder::runSoFar() {
    if (!run_) return std::nullopt;
    RecordedRun run;
    run.recording = seal(*run_);
    run.score = run_->lastScore;
    run.runKey = run_->runKey;
    return run;
}

void Recorder::endRun() { finishRun(true); }

void Recorder::finishRun(bool stateThere) {
    if (!run_) return;
    RecordedRun ended{seal(*run_, stateThere), run_->lastScore, run_->runKey};
    run_.reset();
    runStarting_.reset();
    if (runEnded) runEnded(std::move(ended));
}

void Recorder::sceneLoaded(const std::string& name) {
    finishRun(false); // a run ends with its scene, which is gone by now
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
