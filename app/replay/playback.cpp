#include "app/replay/playback.h"

#include "app/replay/state_sample.h"
#include "app/replay/widget_index.h"
#include "online/front_end_runs.h"
#include "platform/device.h"
#include "platform/widgets.h"
#include "platform/world.h"
#include "scenes/game_settings.h"
#include "services/device.h"

namespace zv::replay {

// Other recorded keys are passed over, and a setting the recording lacks keeps its present value.
void Playback::applySettings(scenes::GameSettings& settings) const {
    for (const auto& [key, value] : header().settings) {
        if (key == "adFillRate") settings.adFillRate = value;
        if (key == "adFailure") settings.adFailure = value;
    }
}

void Playback::restoreStore(Preferences& store) const {
    for (const auto& [key, value] : header().store) {
        // The type is kept, so an int is not restored as a float.
        if (const int32_t* i = std::get_if<int32_t>(&value))
            store.setInt(key, *i);
        else
            store.setFloat(key, std::get<float>(value));
    }
}

void Playback::prepare(World& world, std::optional<uint64_t> issuedSeed) {
    const RecordingHeader& h = header();
    world.resumeClock(h.worldTime, h.worldUnscaledTime, h.worldFrames);
    world.random().setState(h.generator);
    if (auto* device = dynamic_cast<HeadlessDevice*>(&world.device())) {
        device->ads().setDrawState(h.adGenerator);
        device->ads().putOnScreen(world, {h.adOnScreen, h.adSecondsLeft, h.adEarned});
    }
    FrontEndRuns& host = FrontEndRuns::of(world);
    if (!h.runKey.empty()) host.playNextUnder(RunKey{h.runKey, issuedSeed.value_or(h.seed), 0, {}, true});
    // A session that opens with a level notes that level's key before its first frame.
    for (;;) {
        const RecordingReader::Next next = reader_.next();
        if (next == RecordingReader::Next::RunKey) {
            host.playNextUnder(RunKey{reader_.runKey().runKey, reader_.runKey().seed, 0, {}, true});
            continue;
        }
        if (next == RecordingReader::Next::Answer) {
            answers_.push_back(reader_.answer());
            continue;
        }
        if (next == RecordingReader::Next::Sample) {
            check(world, reader_.sample());
            continue;
        }
        framePending_ = next == RecordingReader::Next::Frame; // at the end: an empty recording plays nothing
        return;
    }
}

bool Playback::beforeStep(World& world) {
    for (; !framePending_;) {
        switch (reader_.next()) {
        case RecordingReader::Next::Sample:
            check(world, reader_.sample());
            continue;
        case RecordingReader::Next::Answer:
            answers_.push_back(reader_.answer()); // handed over after the frame's own input
            continue;
        case RecordingReader::Next::RunKey:
            // The level that loads at the end of the next frame is played under it.
            FrontEndRuns::of(world).playNextUnder(
                RunKey{reader_.runKey().runKey, reader_.runKey().seed, 0, {}, true});
            continue;
        case RecordingReader::Next::End:
            return false;
        case RecordingReader::Next::Frame:
            break;
        }
        break;
    }
    framePending_ = false;
    const RecordedFrame& f = reader_.frame();
    world.input().clear();
    for (const WidgetAction& a : f.actions) act(world, a);
    if (f.touches.size() == 1)
        world.input().setTouch(f.touches.front()); // keeps its buffer: no allocation
    else if (!f.touches.empty())
        world.input().setTouches(f.touches);
    // The frame's answers reached the game at its start, after the front end's input: a press
    // may have made the very request answered here.
    for (const ServiceAnswer& a : answers_)
        if (std::string why; !world.device().answer(a, why))
            drifted("frame " + std::to_string(played_ + 1) + ": " + why);
    answers_.clear();
    ++played_;
    return true;
}

void Playback::finish(World& world) {
    // Frames and answers met on the way are passed over, not played.
    for (RecordingReader::Next n; (n = reader_.next()) != RecordingReader::Next::End;)
        if (n == RecordingReader::Next::Sample) check(world, reader_.sample());
}

void Playback::check(World& world, const StateSample& recorded) {
    StateSample now = takeSample(world, played_);
    // Tested before the hashes, since states taken after different frames cannot be compared.
    if (recorded.frame != played_) {
        drifted("frame " + std::to_string(played_) + ": the recording has its sample after frame " +
                std::to_string(recorded.frame));
        return;
    }
    if (now.hash() == recorded.hash()) {
        ++agreed_;
        return;
    }
    // The differences are worked out only here, once the hashes have disagreed.
    drifted("frame " + std::to_string(played_) + ": the state hash differs from the recording in " +
            recorded.differences(now));
}

void Playback::act(World& world, const WidgetAction& a) {
    auto lost = [&](const char* what) {
        drifted("frame " + std::to_string(played_ + 1) + ": the recorded " + what + " \"" + a.name + "\" (#" +
                std::to_string(a.widget) + ") is not there");
    };
    // The index alone could hit a different widget if the scene has changed, so the name has to
    // match too. If not, the action is skipped and a drift noted.
    auto matches = [&](const Component* w) { return w && w->object().name() == a.name; };
    switch (a.kind) {
    case WidgetAction::Kind::Press: {
        Button* b = widgetAt<Button>(world, a.widget);
        if (!matches(b)) return lost("button");
        b->press();
        return;
    }
    case WidgetAction::Kind::Text: {
        InputField* f = widgetAt<InputField>(world, a.widget);
        if (!matches(f)) return lost("input field");
        f->submit(a.text);
        return;
    }
    case WidgetAction::Kind::Slider: {
        Slider* s = widgetAt<Slider>(world, a.widget);
        if (!matches(s)) return lost("slider");
        s->setValue(a.value);
        return;
    }
    }
}

void Playback::drifted(std::string message) {
    // Later differences may just follow from the first, so they are dropped. The stored frame
    // counts completed frames: an action that fails in frame 601 is stored with 600.
    if (!drift_) drift_ = Drift{played_, std::move(message)};
}

} // namespace zv::replay
