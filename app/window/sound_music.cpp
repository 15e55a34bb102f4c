// The music loops: each song is a row of the table below, eight bars on a grid of sixteen steps
// per bar. Chords name scale degrees; the bass, drum and lead lines are step patterns. Notes that
// ring past the end wrap round to the start, so the loop repeats without a seam.
#include "app/window/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zv::app {
namespace {

constexpr float kTau = 6.2831853f;
constexpr int kBars = 8;
constexpr int kSteps = 16;

struct Song {
    const char* name;
    float bpm;
    int root; ///< MIDI note of the key's root, bass octave
    bool minor;
    int chords[kBars]; ///< scale degree of each bar's chord, 0 = the root
    const char* bass;  ///< per step: 'x' root, 'o' octave up, 'f' fifth, '.' rest
    const char* kick;
    const char* snare;
    const char* hat;
    const char* leadA; ///< odd bars; digits are scale steps above the chord root, '-' holds, '.' rests
    const char* leadB; ///< even bars
    float drive;       ///< overall loudness of drums and lead
};

const Song kSongs[] = {
    {"music_level",
     140,
     45,
     true,
     {0, 5, 2, 6, 0, 5, 3, 4},
     "x.x.o.x.x.x.o.xf",
     "x...x...x...x.x.",
     "....x.......x...",
     "..x...x...x...xx",
     "0.2.4-2.0.7-6-4.",
     "4-5-4-2-0---2-4-",
     1.0f},
    {"music_menu",
     100,
     48,
     false,
     {0, 4, 5, 3, 0, 4, 3, 4},
     "x...f...x...f.o.",
     "x.......x.......",
     "....x.......x...",
     "x.x.x.x.x.x.x.x.",
     "4-2-0---2-4-5---",
     "7---5-4-2---0---",
     0.7f},
};

float midiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69) / 12); }

// Semitones above the key's root of scale step `step` (any integer; octaves carry).
int scaleSemitones(int step, bool minor) {
    static const int majorScale[7] = {0, 2, 4, 5, 7, 9, 11}, minorScale[7] = {0, 2, 3, 5, 7, 8, 10};
    int octave = step >= 0 ? step / 7 : (step - 6) / 7;
    int degree = step - octave * 7;
    return octave * 12 + (minor ? minorScale : majorScale)[degree];
}

class Track {
public:
    Track(int rate, size_t length) : rate_(rate), out_(length, 0) {}
    /// Adds a tone that starts at `at` seconds; it wraps round the end of the loop.
    void tone(float at, float seconds, float hz, float gain, int shape, float attack = 0.005f,
              float curve = 1.5f) {
        size_t start = size_t(at * float(rate_)), count = size_t(seconds * float(rate_));
        float phase = 0;
        for (size_t i = 0; i < count; ++i) {
            float t = float(i) / float(rate_), u = float(i) / float(count);
            float env = t < attack ? t / attack : std::pow(1 - u, curve);
            float s = shape == 0   ? std::sin(phase * kTau)
                      : shape == 1 ? (phase < 0.5f ? 0.7f : -0.7f)
                      : shape == 2 ? (phase < 0.5f ? 4 * phase - 1 : 3 - 4 * phase)
                                   : 2 * phase - 1;
            phase += hz / float(rate_);
            phase -= std::floor(phase);
            out_[(start + i) % out_.size()] += s * env * gain;
        }
    }
    /// A drum: a pitch-swept sine (kick) or filtered noise (snare, hat).
    void drum(float at, char kind, float gain) {
        size_t start = size_t(at * float(rate_));
        float seconds = kind == 'k' ? 0.16f : kind == 's' ? 0.14f : 0.035f;
        size_t count = size_t(seconds * float(rate_));
        float phase = 0, low = 0;
        for (size_t i = 0; i < count; ++i) {
            float u = float(i) / float(count);
            float env = (1 - u) * (1 - u);
            float s;
            if (kind == 'k') {
                s = std::sin(phase * kTau);
                phase += (45 + 110 * (1 - u) * (1 - u)) / float(rate_);
            } else {
                noise_ = noise_ * 1664525u + 1013904223u;
                float n = float(int32_t(noise_)) / 2147483648.0f;
                low += (n - low) * (kind == 's' ? 0.35f : 0.9f);
                s = kind == 's' ? low * 0.8f + std::sin(float(i) * kTau * 190 / float(rate_)) * 0.3f
                                : n - low;
            }
            out_[(start + i) % out_.size()] += s * env * gain;
        }
    }
    std::vector<float>& samples() { return out_; }

private:
    int rate_;
    std::vector<float> out_;
    uint32_t noise_ = 0x9e3779b9u;
};

std::vector<float> render(const Song& song, int rate) {
    const float step = 60.0f / song.bpm / 4;
    const size_t length = size_t(step * kSteps * kBars * float(rate));
    Track track(rate, length);
    for (int bar = 0; bar < kBars; ++bar) {
        const int chord = song.chords[bar];
        const float barStart = float(bar * kSteps) * step;
        // the pad: the chord's triad, held for the bar
        for (int k = 0; k < 3; ++k)
            track.tone(barStart, step * kSteps,
                       midiHz(float(song.root + 12 + scaleSemitones(chord + 2 * k, song.minor))), 0.05f, 2,
                       0.08f, 0.6f);
        const char* lead = bar % 2 ? song.leadB : song.leadA;
        for (int s = 0; s < kSteps; ++s) {
            const float at = barStart + float(s) * step;
            const int rootNote = song.root + scaleSemitones(chord, song.minor);
            switch (song.bass[s]) {
            case 'x':
                track.tone(at, step * 0.9f, midiHz(float(rootNote)), 0.28f, 3, 0.004f, 1.2f);
                break;
            case 'o':
                track.tone(at, step * 0.9f, midiHz(float(rootNote + 12)), 0.22f, 3, 0.004f, 1.2f);
                break;
            case 'f':
                track.tone(at, step * 0.9f, midiHz(float(rootNote + 7)), 0.22f, 3, 0.004f, 1.2f);
                break;
            default:
                break;
            }
            if (song.kick[s] == 'x') track.drum(at, 'k', 0.7f * song.drive);
            if (song.snare[s] == 'x') track.drum(at, 's', 0.35f * song.drive);
            if (song.hat[s] == 'x') track.drum(at, 'h', 0.12f * song.drive);
            if (lead[s] >= '0' && lead[s] <= '9') {
                int hold = 1;
                while (s + hold < kSteps && lead[s + hold] == '-') ++hold;
                int note = song.root + 24 + scaleSemitones(chord + (lead[s] - '0'), song.minor);
                track.tone(at, step * float(hold) * 0.95f, midiHz(float(note)), 0.11f * song.drive, 1, 0.01f,
                           1.0f);
                track.tone(at, step * float(hold) * 0.95f, midiHz(float(note)) * 1.005f, 0.06f * song.drive,
                           2, 0.01f, 1.0f);
            }
        }
    }
    std::vector<float>& out = track.samples();
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::abs(s));
    if (peak > 0.9f)
        for (float& s : out) s *= 0.9f / peak;
    return std::move(out);
}

} // namespace

std::vector<std::string_view> musicNames() {
    std::vector<std::string_view> names;
    for (const Song& s : kSongs) names.emplace_back(s.name);
    return names;
}

// Any other "music*" name gets the menu's song when it is not about the level.
std::vector<float> synthesizeMusic(std::string_view name, int rate) {
    for (const Song& s : kSongs)
        if (name == s.name) return render(s, rate);
    bool level = name.find("level") != name.npos || name.find("game") != name.npos;
    return render(kSongs[level ? 0 : 1], rate);
}

} // namespace zv::app
