#include "recording/recording_writer.h"

namespace zv::replay {

namespace {
constexpr int kMaxEmptyRun = 128;
constexpr int kMaxHeldRun = 64;
} // namespace

RecordingWriter::RecordingWriter(const RecordingHeader& h) : frameSeconds_(1.0 / h.fps) {
    out_.bytes.reserve(64 * 1024); // about an hour of steering before the buffer grows
    for (char c : std::string_view("ZVREPLAY")) out_.u8(uint8_t(c));
    out_.varint(h.formatVersion);
    out_.text(h.gameVersion);
    out_.u64(h.seed);
    out_.f64(h.fps);
    out_.text(h.scene);
    out_.u8(uint8_t(h.frontEnd));
    out_.u8(h.offline ? 1 : 0);
    out_.svarint(h.startClock);
    out_.f64(h.worldTime);
    out_.f64(h.worldUnscaledTime);
    out_.u64(h.worldFrames);
    for (uint64_t word : h.generator) out_.u64(word);
    for (uint64_t word : h.adGenerator) out_.u64(word);
    out_.u8(h.adOnScreen);
    out_.f64(h.adSecondsLeft);
    out_.u8(h.adEarned ? 1 : 0);
    out_.text(std::string_view(h.runKey).substr(0, kMaxRunKeyBytes));
    out_.varint(h.store.size());
    for (const auto& [key, value] : h.store) {
        out_.text(key);
        if (const int32_t* i = std::get_if<int32_t>(&value)) {
            out_.u8(0);
            out_.svarint(*i);
        } else {
            out_.u8(1);
            out_.f32(std::get<float>(value));
        }
    }
    out_.varint(h.settings.size());
    for (const auto& [key, value] : h.settings) {
        out_.text(key);
        out_.text(value);
    }
}

bool RecordingWriter::held(std::span<const Touch> before, std::span<const Touch> now) {
    if (now.empty() || before.size() != now.size()) return false;
    for (size_t i = 0; i < now.size(); ++i) {
        const Touch &a = before[i], &b = now[i];
        if (a.fingerId != b.fingerId || a.phase != b.phase || a.deltaPosition != b.deltaPosition ||
            a.position + b.deltaPosition != b.position)
            return false;
    }
    return true;
}

void RecordingWriter::flushRun(ByteWriter& out) const {
    if (run_ == Run::Empty) out.u8(uint8_t(runLength_ - 1));
    if (run_ == Run::Held) out.u8(uint8_t(0x80 + runLength_ - 1));
}

void RecordingWriter::frame(double frameSeconds, std::span<const Touch> touches,
                            std::span<const WidgetAction> actions) {
    ++frames_;
    const bool ownTime = frameSeconds != frameSeconds_;
    Run kind = Run::None;
    if (!ownTime && actions.empty()) {
        if (touches.empty())
            kind = Run::Empty;
        else if (held(last_, touches))
            kind = Run::Held;
    }
    before_.swap(last_);
    last_.assign(touches.begin(), touches.end());
    const std::vector<Touch>& before = before_;
    if (kind != Run::None && kind == run_ && runLength_ < (kind == Run::Empty ? kMaxEmptyRun : kMaxHeldRun)) {
        ++runLength_;
        return;
    }
    flushRun(out_);
    run_ = kind;
    runLength_ = 1;
    if (kind != Run::None) return;

    uint8_t bits = uint8_t((touches.empty() ? 0 : 1) | (actions.empty() ? 0 : 2) | (ownTime ? 4 : 0));
    out_.u8(uint8_t(0xC0 | bits));
    if (ownTime) out_.f64(frameSeconds);
    if (!touches.empty()) {
        out_.varint(touches.size());
        for (size_t i = 0; i < touches.size(); ++i) {
            const Touch& t = touches[i];
            // A finger that moved by its own movement since the last frame needs no position.
            const bool follows = i < before.size() && before[i].fingerId == t.fingerId &&
                                 before[i].position + t.deltaPosition == t.position;
            out_.svarint(t.fingerId);
            out_.u8(uint8_t(uint8_t(t.phase) | (follows ? kFollows : 0)));
            if (!follows) {
                out_.f32(t.position.x);
                out_.f32(t.position.y);
            }
            out_.f32(t.deltaPosition.x);
            out_.f32(t.deltaPosition.y);
        }
    }
    if (!actions.empty()) {
        out_.varint(actions.size());
        for (const WidgetAction& a : actions) {
            out_.u8(uint8_t(a.kind));
            out_.varint(a.widget);
            out_.text(a.name);
            if (a.kind == WidgetAction::Kind::Text) out_.text(a.text);
            if (a.kind == WidgetAction::Kind::Slider) out_.f32(a.value);
        }
    }
    run_ = Run::None;
    runLength_ = 0;
}

void RecordingWriter::endRun() {
    flushRun(out_);
    run_ = Run::None;
    runLength_ = 0;
}

void RecordingWriter::answer(const ServiceAnswer& a) {
    endRun();
    out_.u8(0xF1);
    out_.u8(uint8_t(a.kind));
    out_.varint(a.request);
    out_.text(a.operation);
    out_.svarint(a.status);
    out_.text(std::string_view(a.body).substr(0, kMaxAnswerBytes));
    out_.text(std::string_view(a.error).substr(0, kMaxAnswerBytes));
}

void RecordingWriter::runKey(const RunKeyRecord& key) {
    endRun();
    out_.u8(0xF2);
    out_.text(std::string_view(key.runKey).substr(0, kMaxRunKeyBytes));
    out_.u64(key.seed);
}

void RecordingWriter::sample(const StateSample& s) {
    endRun();
    out_.u8(0xF0);
    out_.varint(uint64_t(s.frame));
    out_.u64(s.random);
    out_.svarint(s.score);
    out_.svarint(s.coins);
    out_.svarint(s.lives);
    out_.svarint(s.weaponLevel);
    out_.f32(s.x);
    out_.f32(s.y);
    out_.varint(s.objects);
    out_.u64(s.objectNames);
    out_.u64(s.hash());
}

std::vector<uint8_t> RecordingWriter::finish() const {
    ByteWriter out;
    out.bytes.reserve(out_.bytes.size() + 16);
    out.bytes = out_.bytes;
    flushRun(out);
    out.u8(0xFE);
    out.varint(uint64_t(frames_));
    out.u32(crc32(out.bytes.data(), out.bytes.size()));
    return std::move(out.bytes);
}

} // namespace zv::replay
