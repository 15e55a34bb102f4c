#pragma once
// Every sound of the game, synthesised by code: effects from a table of voices (a waveform with a
// pitch sweep and an envelope), and the music loops from a table of songs (chords, bass, lead and
// drums on a step grid). Output is mono float samples in -1..1.

#include <string_view>
#include <vector>

namespace zv::app {

/// The samples of clip `name` at `rate` Hz. Unknown names get a short neutral blip.
std::vector<float> synthesize(std::string_view name, int rate);
/// Whether `name` has a sound of its own (false: the blip).
bool soundKnows(std::string_view name);
/// Whether `name` is a music loop (made to repeat without a gap).
bool isMusic(std::string_view name);
/// Every clip name the synthesiser knows, effects and music.
std::vector<std::string_view> soundNames();

} // namespace zv::app
