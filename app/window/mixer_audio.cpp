/*
 * Plays synthesized clips through SDL_mixer, tying audio sources to its channels. Opening the
 * device fixes the sample rate, and each clip is then built once and cached. Two tables track who
 * plays where: channel_ maps a source to its last channel, and owner_ maps a channel to its last
 * source. Pausing, resuming and stopping act only while both agree, so a source cannot disturb a
 * channel that has passed to another.
 */
#include "app/window/mixer_audio.h"

#include "app/window/sound_synth.h"

#include <algorithm>
#include <cmath>

namespace zv::app {

namespace {
constexpr int kChannels = 32;
}

std::shared_ptr<MixerAudio> MixerAudio::open() {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) return nullptr;
    int rate = 44100, channels = 2;
    Uint16 format = 0;
    // The clips are synthesized at the rate and channel count the device reports, so this has to
    // come before the first chunk.
    Mix_QuerySpec(&rate, &format, &channels);
    Mix_AllocateChannels(kChannels);
    auto audio = std::shared_ptr<MixerAudio>(new MixerAudio(rate, channels));
    for (std::string_view name : soundNames()) audio->chunk(std::string(name));
    return audio;
}

MixerAudio::MixerAudio(int rate, int channels)
    : rate_(rate), channels_(channels), owner_(kChannels, 0), level_(kChannels) {}

MixerAudio::~MixerAudio() {
    // Channels must fall silent before their samples are freed, and the chunks go before the mixer
    // closes.
    Mix_HaltChannel(-1);
    for (auto& [name, clip] : chunks_)
        if (clip.chunk) Mix_FreeChunk(clip.chunk);
    Mix_CloseAudio();
}

Mix_Chunk* MixerAudio::chunk(const std::string& name) {
    auto it = chunks_.find(name);
    if (it != chunks_.end()) return it->second.chunk;
    std::vector<float> mono = synthesize(name, rate_);
    Clip& clip = chunks_[name];
    clip.pcm.resize(mono.size() * size_t(channels_));
    for (size_t i = 0; i < mono.size(); ++i) {
        // Full scale is 32000, just inside the 16-bit range, so 0.5 becomes 16000. The value is
        // repeated for each output channel.
        auto v = int16_t(std::lround(std::clamp(mono[i], -1.0f, 1.0f) * 32000));
        for (int c = 0; c < channels_; ++c) clip.pcm[i * size_t(channels_) + size_t(c)] = v;
    }
    // The chunk points into clip.pcm without copying it, so the vector must not be resized or
    // freed while the chunk is in use.
    clip.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(clip.pcm.data()),
                                   Uint32(clip.pcm.size() * sizeof(int16_t)));
    return clip.chunk;
}

int MixerAudio::channelOf(const AudioSource& source) const {
    auto it = channel_.find(source.id().packed());
    if (it == channel_.end()) return -1;
    // The remembered channel may since have been given to another source; then this one counts as
    // having none.
    return owner_[size_t(it->second)] == source.id().packed() ? it->second : -1;
}

void MixerAudio::play(const AudioSource& source) {
    if (source.clip.empty()) return;
    // A source sounds on one channel at a time, so playing it again restarts it.
    if (int ch = channelOf(source); ch >= 0) Mix_HaltChannel(ch);
    Mix_Chunk* c = chunk(source.clip);
    if (!c) return;
    int ch = Mix_PlayChannel(-1, c, source.loop ? -1 : 0);
    if (ch < 0 || ch >= kChannels) return; // every channel busy: this one goes unheard
    level_[size_t(ch)] = ChannelLevel{std::clamp(source.volume, 0.0f, 1.0f), source.isMusic()};
    // A channel keeps the volume of its previous sound until it is set anew.
    applyLevel(ch);
    owner_[size_t(ch)] = source.id().packed();
    channel_[source.id().packed()] = ch;
}

void MixerAudio::pause(const AudioSource& source) {
    if (int ch = channelOf(source); ch >= 0) Mix_Pause(ch);
}

void MixerAudio::resume(const AudioSource& source) {
    if (int ch = channelOf(source); ch >= 0) Mix_Resume(ch);
}

void MixerAudio::stop(const AudioSource& source) {
    if (int ch = channelOf(source); ch >= 0) {
        Mix_HaltChannel(ch);
        owner_[size_t(ch)] = 0;
    }
    channel_.erase(source.id().packed());
}

void MixerAudio::setMasterVolume(float volume) {
    Mix_MasterVolume(int(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

void MixerAudio::applyLevel(int channel) {
    const ChannelLevel& l = level_[size_t(channel)];
    // Own volume 0.5 in a group at 0.8 gives 51 of 128.
    Mix_Volume(channel, int(std::lround(l.volume * (l.music ? music_ : effects_) * MIX_MAX_VOLUME)));
}

void MixerAudio::setGroupVolumes(float music, float effects) {
    music_ = std::clamp(music, 0.0f, 1.0f);
    effects_ = std::clamp(effects, 0.0f, 1.0f);
    for (int ch = 0; ch < kChannels; ++ch)
        if (owner_[size_t(ch)] != 0) applyLevel(ch);
}

float MixerAudio::level(const AudioSource& source) const {
    const int ch = channelOf(source);
    return ch < 0 ? -1 : float(Mix_Volume(ch, -1)) / float(MIX_MAX_VOLUME);
}

bool MixerAudio::sounding(const AudioSource& source) const {
    int ch = channelOf(source);
    // SDL_mixer counts a paused channel as playing, hence the second test.
    return ch >= 0 && Mix_Playing(ch) && !Mix_Paused(ch);
}

} // namespace zv::app
