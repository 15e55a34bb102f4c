#pragma once
// Sound through SDL_mixer: every clip is synthesised once at start-up and kept as a chunk; each
// sound source plays on a channel of its own while it sounds. The listener volume is the mixer's
// master volume.

#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zv::app {

class MixerAudio final : public AudioOutput {
public:
    /// Opens the audio device and synthesises every known clip; nullptr when no device opens.
    static std::shared_ptr<MixerAudio> open();
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    void play(const AudioSource& source) override;
    void pause(const AudioSource& source) override;
    void resume(const AudioSource& source) override;
    void stop(const AudioSource& source) override;
    void setMasterVolume(float volume) override;
    /// Sets the groups' volumes; sources already sounding follow at once.
    void setGroupVolumes(float music, float effects) override;

    /// The volume `source` sounds at, 0 to 1, its group's volume included (-1: not sounding).
    float level(const AudioSource& source) const;
    /// Whether `source` is sounding now (not paused, not finished).
    bool sounding(const AudioSource& source) const;
    /// The clips made so far, by name.
    size_t clipCount() const { return chunks_.size(); }

private:
    MixerAudio(int rate, int channels);
    struct Clip {
        std::vector<int16_t> pcm;
        Mix_Chunk* chunk = nullptr;
    };
    Mix_Chunk* chunk(const std::string& name);
    int channelOf(const AudioSource& source) const;

    int rate_, channels_;
    std::map<std::string, Clip> chunks_;
    std::vector<uint64_t> owner_; ///< the source playing on each channel (0: none)
    struct ChannelLevel {
        float volume = 1; ///< the source's own volume
        bool music = false;
    };
    std::vector<ChannelLevel> level_; ///< what each channel plays at, before the group's volume
    float music_ = 1, effects_ = 1;
    void applyLevel(int channel);
    std::unordered_map<uint64_t, int> channel_;
};

} // namespace zv::app
