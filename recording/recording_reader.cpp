#include "recording/recording_reader.h"

#include "recording/byte_io.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string_view>

namespace zv::replay {

namespace {
constexpr std::string_view kMagic = "ZVREPLAY";
constexpr size_t kMaxTouches = 16;
constexpr size_t kMaxEntries = 100000;
} // namespace

bool RecordingReader::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the recording";
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return open(std::move(bytes), path, error);
}

bool RecordingReader::open(std::vector<uint8_t> bytes, const std::string& name, std::string& error,
                           const RecordingLimits& limits) {
    bytes_ = std::move(bytes);
    header_ = RecordingHeader{};
    frames_ = 0;
    seconds_ = 0;
    fault_ = RecordingFault::NotARecording;
    auto fail = [&](const std::string& why) {
        error = name + ": " + why;
        bytes_.clear();
        return false;
    };
    if (bytes_.size() < kMagic.size() ||
        std::string_view(reinterpret_cast<const char*>(bytes_.data()), kMagic.size()) != kMagic)
        return fail("not a recording (it does not start with \"ZVREPLAY\")");
    {
        ByteReader r(bytes_.data() + kMagic.size(), bytes_.size() - kMagic.size());
        uint64_t version = r.varint();
        if (r.failed) return fail("cut short inside its header");
        if (version != kFormatVersion) {
            fault_ = RecordingFault::OtherVersion;
            return fail("recording format version " + std::to_string(version) + ", this game reads version " +
                        std::to_string(kFormatVersion) + " (it was made by another version of the game)");
        }
    }
    if (bytes_.size() < kMagic.size() + 5) return fail("cut short inside its header");
    end_ = bytes_.size() - 4;
    ByteReader tail(bytes_.data() + end_, 4);
    if (tail.u32() != crc32(bytes_.data(), end_))
        return fail("damaged or cut short (its checksum does not match)");
    std::string why;
    if (!readHeader(why)) return fail("damaged header (" + why + ")");

    // Walk every record once, so that a bad one is found now rather than halfway through a run. A
    // record of many frames is counted at once: the walk costs a step per record, never per frame,
    // and it stops as soon as the count passes the limit.
    rewind();
    int64_t counted = 0;
    double seconds = 0;
    for (;;) {
        Next found;
        size_t where = at_;
        if (!decode(found)) return fail("damaged record at byte " + std::to_string(where));
        if (found == Next::End) break;
        if (found != Next::Frame) continue;
        const double frameSeconds = frame_.frameSeconds;
        if (!std::isfinite(frameSeconds) ||
            (limits.maxFrameSeconds > 0 && frameSeconds > limits.maxFrameSeconds)) {
            fault_ = RecordingFault::BadFrameTime;
            return fail("frame " + std::to_string(counted + 1) + " lasts " + std::to_string(frameSeconds) +
                        " s, not a time the game steps");
        }
        const int64_t run = 1 + heldLeft_; // the frames of a run record after this one share its time
        heldLeft_ = 0;
        counted += run;
        seconds += frameSeconds * double(run);
        if (counted > limits.maxFrames) {
            fault_ = RecordingFault::TooLong;
            return fail("more than " + std::to_string(limits.maxFrames) + " frames");
        }
    }
    if (at_ != end_) return fail("damaged: bytes after its end record");
    if (counted != frames_)
        return fail("damaged: it holds " + std::to_string(counted) + " frames but its end says " +
                    std::to_string(frames_));
    seconds_ = seconds;
    fault_ = RecordingFault::None;
    rewind();
    return true;
}

bool RecordingReader::readHeader(std::string& why) {
    ByteReader r(bytes_.data() + kMagic.size(), end_ - kMagic.size());
    RecordingHeader& h = header_;
    h.formatVersion = uint32_t(r.varint());
    h.gameVersion = r.text();
    h.seed = r.u64();
    h.fps = r.f64();
    h.scene = r.text();
    uint8_t frontEnd = r.u8();
    uint8_t offline = r.u8();
    h.startClock = r.svarint();
    h.worldTime = r.f64();
    h.worldUnscaledTime = r.f64();
    h.worldFrames = r.u64();
    for (uint64_t& word : h.generator) word = r.u64();
    for (uint64_t& word : h.adGenerator) word = r.u64();
    h.adOnScreen = r.u8();
    h.adSecondsLeft = r.f64();
    const uint8_t earned = r.u8();
    if (h.adOnScreen > 2 || earned > 1 || !(h.adSecondsLeft >= 0 && h.adSecondsLeft < 1e6)) {
        why = "an ad on screen out of range";
        return false;
    }
    h.adEarned = earned == 1;
    h.runKey = r.text(kMaxRunKeyBytes);
    if (!(h.worldTime >= 0 && h.worldTime < 1e12) || !(h.worldUnscaledTime >= 0 && h.worldUnscaledTime < 1e12)) {
        why = "its start time is out of range";
        return false;
    }
    if (!(h.fps > 0 && h.fps <= 10000)) {
        why = "frames per second out of range";
        return false;
    }
    if (frontEnd > 1 || offline > 1) {
        why = "unknown front end or flag";
        return false;
    }
    h.frontEnd = FrontEnd(frontEnd);
    h.offline = offline == 1;
    uint64_t keys = r.varint();
    for (uint64_t i = 0; i < keys && !r.failed && i < kMaxEntries; ++i) {
        std::string key = r.text();
        uint8_t type = r.u8();
        if (type == 0)
            h.store[key] = int32_t(r.svarint());
        else if (type == 1)
            h.store[key] = r.f32();
        else
            r.failed = true;
    }
    uint64_t settings = r.varint();
    for (uint64_t i = 0; i < settings && !r.failed && i < kMaxEntries; ++i) {
        std::string key = r.text();
        h.settings.emplace_back(key, r.text());
    }
    if (r.failed || keys >= kMaxEntries || settings >= kMaxEntries) {
        why = "a field runs past its end";
        return false;
    }
    body_ = kMagic.size() + r.position();
    return true;
}

void RecordingReader::rewind() {
    at_ = body_;
    heldLeft_ = 0;
    frame_ = RecordedFrame{};
    frame_.frameSeconds = 1.0 / header_.fps;
}

RecordingReader::Next RecordingReader::next() {
    Next found = Next::End;
    if (!bytes_.empty() && !decode(found)) found = Next::End; // checked by open: cannot happen
    return found;
}

bool RecordingReader::decode(Next& found) {
    const double standard = 1.0 / header_.fps;
    if (heldLeft_ > 0) {
        --heldLeft_;
        frame_.frameSeconds = standard;
        frame_.actions.clear();
        if (heldRun_)
            for (Touch& t : frame_.touches) t.position += t.deltaPosition;
        else
            frame_.touches.clear();
        found = Next::Frame;
        return true;
    }
    if (at_ >= end_) return false;
    ByteReader r(bytes_.data() + at_, end_ - at_);
    uint8_t tag = r.u8();
    if (tag < 0xC0) {
        // A run: hand out its first frame now and the rest from heldLeft_.
        heldRun_ = tag >= 0x80;
        heldLeft_ = heldRun_ ? tag - 0x80 + 1 : tag + 1;
        if (heldRun_ && frame_.touches.empty()) return false;
        at_ += r.position();
        return decode(found);
    }
    if (tag < 0xC8) {
        frame_.frameSeconds = (tag & 4) ? r.f64() : standard;
        frame_.actions.clear();
        if (tag & 1) {
            uint64_t n = r.varint();
            if (n == 0 || n > kMaxTouches) return false;
            before_.swap(frame_.touches);
            frame_.touches.clear();
            for (uint64_t i = 0; i < n; ++i) {
                Touch t;
                t.fingerId = int(r.svarint());
                uint8_t phase = r.u8();
                const bool follows = phase & kFollows;
                phase &= uint8_t(~kFollows);
                if (phase > uint8_t(TouchPhase::Canceled)) return false;
                if (follows && (i >= before_.size() || before_[i].fingerId != t.fingerId)) return false;
                t.phase = TouchPhase(phase);
                if (!follows) {
                    t.position.x = r.f32();
                    t.position.y = r.f32();
                }
                t.deltaPosition.x = r.f32();
                t.deltaPosition.y = r.f32();
                if (follows) t.position = before_[i].position + t.deltaPosition;
                frame_.touches.push_back(t);
            }
        } else {
            frame_.touches.clear();
        }
        if (tag & 2) {
            uint64_t n = r.varint();
            if (n == 0 || n > kMaxEntries) return false;
            for (uint64_t i = 0; i < n && !r.failed; ++i) {
                WidgetAction a;
                uint8_t kind = r.u8();
                if (kind > uint8_t(WidgetAction::Kind::Slider)) return false;
                a.kind = WidgetAction::Kind(kind);
                a.widget = uint32_t(r.varint());
                a.name = r.text();
                if (a.kind == WidgetAction::Kind::Text) a.text = r.text();
                if (a.kind == WidgetAction::Kind::Slider) a.value = r.f32();
                frame_.actions.push_back(std::move(a));
            }
        }
        if (r.failed || !(frame_.frameSeconds > 0)) return false;
        at_ += r.position();
        found = Next::Frame;
        return true;
    }
    if (tag == 0xF0) {
        StateSample s;
        s.frame = int64_t(r.varint());
        s.random = r.u64();
        s.score = int32_t(r.svarint());
        s.coins = int32_t(r.svarint());
        s.lives = int32_t(r.svarint());
        s.weaponLevel = int32_t(r.svarint());
        s.x = r.f32();
        s.y = r.f32();
        s.objects = uint32_t(r.varint());
        s.objectNames = r.u64();
        uint64_t hash = r.u64();
        if (r.failed || hash != s.hash()) return false;
        sample_ = s;
        at_ += r.position();
        found = Next::Sample;
        return true;
    }
    if (tag == 0xF1) {
        ServiceAnswer a;
        const uint8_t kind = r.u8();
        if (kind > uint8_t(ServiceAnswer::Kind::HttpGet)) return false;
        a.kind = ServiceAnswer::Kind(kind);
        const uint64_t request = r.varint();
        if (request > UINT32_MAX) return false;
        a.request = uint32_t(request);
        a.operation = r.text();
        const int64_t status = r.svarint();
        if (status < 0 || status > 999) return false;
        a.status = int(status);
        a.body = r.text(kMaxAnswerBytes);
        a.error = r.text(kMaxAnswerBytes);
        if (r.failed) return false;
        answer_ = std::move(a);
        at_ += r.position();
        found = Next::Answer;
        return true;
    }
    if (tag == 0xF2) {
        RunKeyRecord key;
        key.runKey = r.text(kMaxRunKeyBytes);
        key.seed = r.u64();
        if (r.failed) return false;
        runKey_ = std::move(key);
        at_ += r.position();
        found = Next::RunKey;
        return true;
    }
    if (tag == 0xFE) {
        frames_ = int64_t(r.varint());
        if (r.failed) return false;
        at_ += r.position();
        found = Next::End;
        return true;
    }
    return false;
}

} // namespace zv::replay
