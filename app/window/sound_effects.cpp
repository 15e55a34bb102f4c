// Sound effects: each is a few voices mixed, every voice a waveform whose pitch sweeps from f0 to
// f1 while an attack-decay envelope shapes it; noise voices pass a low-pass filter whose cut-off
// sweeps too. The table below is the whole sound design of the effects.
#include "app/window/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace zv::app {

// Defined in sound_music.cpp and missing from the shared header, so these two signatures must be
// kept in step with that file by hand.
std::vector<float> synthesizeMusic(std::string_view name, int rate);
std::vector<std::string_view> musicNames();

namespace {

constexpr float kTau = 6.2831853f;

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// Table rows fill these fields by position, so a new field belongs at the end. Both f0 and f1 must
// be above zero, because the sweep raises f1 / f0 to a power.
struct Voice {
    Wave wave;
    float f0, f1; ///< pitch at the start and the end (Hz); for noise, the filter cut-off
    float start;  ///< seconds into the effect
    float length; ///< seconds
    float attack; ///< seconds to full level
    float gain;
    float curve = 2; ///< decay steepness: higher falls faster
};

struct Effect {
    const char* name;
    std::vector<Voice> voices;
};

// Built on the first call and never changed after, so the pointers findEffect hands out stay good
// for the rest of the run.
const std::vector<Effect>& effects() {
    static const std::vector<Effect> table = {
        {"shot",
         {{Wave::Square, 1400, 500, 0, 0.07f, 0.002f, 0.16f, 3},
          {Wave::Noise, 6000, 2000, 0, 0.04f, 0.001f, 0.12f, 4}}},
        {"coin",
         {{Wave::Square, 988, 988, 0, 0.08f, 0.002f, 0.22f, 1},
          {Wave::Square, 1319, 1319, 0.07f, 0.3f, 0.002f, 0.22f, 2.5f}}},
        {"pause",
         {{Wave::Triangle, 660, 660, 0, 0.1f, 0.004f, 0.4f, 2},
          {Wave::Triangle, 440, 440, 0.09f, 0.18f, 0.004f, 0.4f, 2}}},
        {"click",
         {{Wave::Sine, 1800, 1200, 0, 0.04f, 0.001f, 0.45f, 3},
          {Wave::Noise, 8000, 4000, 0, 0.015f, 0.001f, 0.2f, 4}}},
        {"player_destroy",
         {{Wave::Noise, 3000, 200, 0, 1.3f, 0.005f, 0.9f, 1.5f},
          {Wave::Saw, 220, 35, 0, 1.1f, 0.01f, 0.35f, 1.5f},
          {Wave::Square, 440, 110, 0.15f, 0.6f, 0.01f, 0.15f, 2}}},
        {"hit_fire",
         {{Wave::Noise, 2500, 800, 0, 0.09f, 0.001f, 0.5f, 3},
          {Wave::Square, 320, 160, 0, 0.06f, 0.001f, 0.18f, 3}}},
        {"hit_arrow",
         {{Wave::Triangle, 1700, 900, 0, 0.07f, 0.001f, 0.45f, 3},
          {Wave::Noise, 9000, 5000, 0, 0.02f, 0.001f, 0.2f, 4}}},
        {"hit_diamond",
         {{Wave::Sine, 2093, 2093, 0, 0.2f, 0.001f, 0.35f, 3},
          {Wave::Sine, 3136, 3136, 0, 0.14f, 0.001f, 0.25f, 3}}},
        {"explosion_small",
         {{Wave::Noise, 2200, 300, 0, 0.45f, 0.002f, 0.9f, 2},
          {Wave::Sine, 140, 40, 0, 0.3f, 0.002f, 0.6f, 2}}},
        {"explosion_heli",
         {{Wave::Noise, 2600, 250, 0, 0.75f, 0.002f, 0.9f, 1.6f},
          {Wave::Sine, 100, 30, 0, 0.5f, 0.002f, 0.7f, 1.5f},
          {Wave::Noise, 4000, 800, 0.18f, 0.3f, 0.002f, 0.4f, 2}}},
        {"explosion_fighter",
         {{Wave::Noise, 3500, 300, 0, 0.65f, 0.002f, 0.9f, 1.7f},
          {Wave::Saw, 160, 45, 0, 0.45f, 0.002f, 0.3f, 2}}},
        {"explosion_c130",
         {{Wave::Noise, 1800, 120, 0, 1.5f, 0.004f, 1.0f, 1.2f},
          {Wave::Sine, 70, 25, 0, 1.1f, 0.004f, 0.8f, 1.3f},
          {Wave::Noise, 3000, 500, 0.25f, 0.5f, 0.002f, 0.5f, 2},
          {Wave::Noise, 3000, 400, 0.55f, 0.5f, 0.002f, 0.4f, 2}}},
        {"explosion",
         {{Wave::Noise, 2200, 300, 0, 0.5f, 0.002f, 0.9f, 2},
          {Wave::Sine, 120, 35, 0, 0.35f, 0.002f, 0.6f, 2}}},
        {"jingle",
         {{Wave::Square, 523, 523, 0.0f, 0.16f, 0.004f, 0.2f, 1},
          {Wave::Square, 659, 659, 0.15f, 0.16f, 0.004f, 0.2f, 1},
          {Wave::Square, 784, 784, 0.3f, 0.16f, 0.004f, 0.2f, 1},
          {Wave::Square, 1047, 1047, 0.45f, 0.7f, 0.004f, 0.22f, 1.5f},
          {Wave::Triangle, 262, 262, 0.45f, 0.7f, 0.004f, 0.35f, 1.5f}}},
        {"buy",
         {{Wave::Sine, 1319, 1319, 0, 0.1f, 0.002f, 0.3f, 2},
          {Wave::Sine, 1760, 1760, 0.08f, 0.1f, 0.002f, 0.3f, 2},
          {Wave::Sine, 2637, 2637, 0.16f, 0.3f, 0.002f, 0.3f, 2.5f}}},
        {"gem",
         {{Wave::Sine, 1568, 3136, 0, 0.25f, 0.002f, 0.3f, 2},
          {Wave::Triangle, 784, 784, 0, 0.25f, 0.002f, 0.2f, 2}}},
        {"denied",
         {{Wave::Square, 220, 180, 0, 0.12f, 0.002f, 0.25f, 1.5f},
          {Wave::Square, 165, 140, 0.12f, 0.2f, 0.002f, 0.25f, 2}}},
        {"pickup",
         {{Wave::Square, 523, 1047, 0, 0.18f, 0.002f, 0.2f, 1.5f},
          {Wave::Triangle, 784, 1568, 0.05f, 0.18f, 0.002f, 0.25f, 2}}},
        {"life",
         {{Wave::Triangle, 523, 523, 0, 0.1f, 0.002f, 0.35f, 1},
          {Wave::Triangle, 784, 784, 0.1f, 0.1f, 0.002f, 0.35f, 1},
          {Wave::Triangle, 1047, 1047, 0.2f, 0.3f, 0.002f, 0.35f, 2}}},
        {"blip", {{Wave::Square, 660, 660, 0, 0.08f, 0.002f, 0.2f, 2}}},
    };
    return table;
}

// An exact name wins over a family, so "explosion_heli" keeps its own voices. Returns null when
// neither matches, which callers turn into the blip.
const Effect* findEffect(std::string_view name) {
    for (const Effect& e : effects())
        if (name == e.name) return &e;
    // Families: names without an entry of their own sound like their kind ("explosion_big" booms,
    // "hit_laser" clicks, "opening_jingle" plays the jingle).
    static const std::pair<std::string_view, std::string_view> families[] = {
        {"explosion", "explosion"}, {"hit_", "hit_fire"}, {"jingle", "jingle"},
        {"opening", "jingle"},      {"splash", "jingle"}, {"click", "click"},
        {"button", "click"},        {"coin", "coin"},     {"buy", "buy"},
        {"purchase", "buy"},        {"unlock", "buy"},    {"shot", "shot"},
        {"fire", "shot"},           {"pause", "pause"},   {"destroy", "player_destroy"}};
    // The fragment may stand anywhere in the name and the first matching row decides, so row order
    // matters: "button_buy" meets "button" before "buy" and clicks.
    for (auto [fragment, effect] : families)
        if (name.find(fragment) != std::string_view::npos)
            for (const Effect& e : effects())
                if (effect == e.name) return &e;
    return nullptr;
}

// Maps a phase in [0, 1) to a level within -1..1. Noise ignores the phase and advances the
// caller's generator state instead, one step per sample.
float wave(Wave w, float phase, uint32_t& noise) {
    switch (w) {
    case Wave::Sine:
        return std::sin(phase * kTau);
    case Wave::Square:
        return phase < 0.5f ? 0.8f : -0.8f;
    case Wave::Saw:
        return 2 * phase - 1;
    case Wave::Triangle:
        return phase < 0.5f ? 4 * phase - 1 : 3 - 4 * phase;
    case Wave::Noise:
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on; reading the result
        // as signed and dividing by 2^31 brings it to -1..1.
        noise = noise * 1664525u + 1013904223u;
        return float(int32_t(noise)) / 2147483648.0f;
    }
    return 0;
}

// Adds one voice to the mix, lengthening `out` when the voice ends later than those before it. At
// 8000 Hz the first note of "coin" makes 640 samples; the second starts at 560 and runs for 2400,
// so the buffer grows to 2960 and the notes overlap for 80 samples.
void renderVoice(const Voice& v, int rate, std::vector<float>& out) {
    size_t first = size_t(v.start * float(rate));
    size_t count = size_t(v.length * float(rate));
    if (out.size() < first + count) out.resize(first + count, 0);
    float phase = 0, filtered = 0;
    // A fixed seed makes a clip come out the same on every call. Voices with equal f0, like the
    // two 3000 Hz ones in "explosion_c130", draw the same random numbers.
    uint32_t noise = 0x1234567u + uint32_t(v.f0);
    for (size_t i = 0; i < count; ++i) {
        float t = float(i) / float(rate), u = t / v.length;
        // Equal times give equal pitch ratios: halfway from 1400 to 500 Hz this is about 837, not
        // the 950 of a straight line.
        float f = v.f0 * std::pow(v.f1 / v.f0, u); // exponential sweep
        // The rise from zero hides the jump a waveform would make at its first sample, as a
        // triangle starts at -1. The decay counts from the voice's start, not from the end of the
        // attack; halfway through, a curve of 1 leaves 0.5 and a curve of 3 only 0.125. As u stays
        // below 1, the power never gets a negative base.
        float env = t < v.attack ? t / v.attack : std::pow(1 - u, v.curve);
        float s;
        if (v.wave == Wave::Noise) {
            float raw = wave(Wave::Noise, 0, noise);
            // The share of the gap to the new noise value closed in each sample: at 44100 Hz about
            // 0.57 for a 6000 Hz cut-off and 0.25 for 2000 Hz, so a falling cut-off dulls the
            // noise.
            float k = 1 - std::exp(-kTau * f / float(rate)); // one-pole low-pass at f
            filtered += (raw - filtered) * k;
            s = filtered * 1.6f;
        } else {
            s = wave(v.wave, phase, noise);
            // Summing small steps keeps the wave unbroken while f changes; working the phase out
            // from t and the current f would bend the pitch. Dropping the whole part keeps it in
            // the range wave() expects.
            phase += f / float(rate);
            phase -= std::floor(phase);
        }
        out[first + i] += s * env * v.gain;
    }
}

} // namespace

// A prefix test only, made before the effects table is searched, so an effect whose name began
// with "music" could never be reached.
bool isMusic(std::string_view name) { return name.starts_with("music"); }

// Any music name counts as known because synthesizeMusic falls back to one of its songs. The blip
// counts as unknown, even when asked for by its own name.
bool soundKnows(std::string_view name) {
    if (isMusic(name)) return true;
    const Effect* e = findEffect(name);
    return e && e->name != std::string_view("blip");
}

// The views point at string literals in the two tables, so they outlive the returned vector.
std::vector<std::string_view> soundNames() {
    std::vector<std::string_view> names;
    for (const Effect& e : effects()) names.emplace_back(e.name);
    for (std::string_view m : musicNames()) names.push_back(m);
    return names;
}

std::vector<float> synthesize(std::string_view name, int rate) {
    if (isMusic(name)) return synthesizeMusic(name, rate);
    const Effect* e = findEffect(name);
    // The table must keep its "blip" row: the result is used below without a null check.
    if (!e) e = findEffect("blip");
    std::vector<float> out;
    for (const Voice& v : e->voices) renderVoice(v, rate, out);
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::abs(s));
    // Only mixes that are too loud are scaled, by one factor for the whole clip: a peak of 1.9
    // halves every sample. Quieter effects keep the level their gains give them.
    if (peak > 0.95f)
        for (float& s : out) s *= 0.95f / peak;
    return out;
}

} // namespace zv::app
