#pragma once
// Sound sources and the global listener volume. What actually makes sound is an `AudioOutput`;
// headless runs use the silent one.

#include "platform/component.h"

#include <string>

namespace zv {

class AudioSource;

/// Where sources send their sound. Implemented by the front end (the mixer) or silent.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void play(const AudioSource& source) = 0;
    virtual void pause(const AudioSource& source) = 0;
    virtual void resume(const AudioSource& source) = 0;
    virtual void stop(const AudioSource& source) = 0;
    /// The global listener volume, 0 (silent) to 1.
    virtual void setMasterVolume(float volume) = 0;
    /// The volumes of the two sound groups, 0 to 1, under the listener volume: music (the clips
    /// named "music...") and every other clip. An output that mixes no groups ignores them.
    virtual void setGroupVolumes(float /*music*/, float /*effects*/) {}
};

/// Plays nothing; the default everywhere but the window.
class SilentAudio final : public AudioOutput {
public:
    void play(const AudioSource&) override {}
    void pause(const AudioSource&) override {}
    void resume(const AudioSource&) override {}
    void stop(const AudioSource&) override {}
    void setMasterVolume(float) override {}
};

/// A sound on an object: a named clip (see the front end's sound bank), looping or not.
class AudioSource final : public ComponentOf<AudioSource> {
public:
    std::string clip;         ///< name of the sound in the bank ("shot", "coin", "music_level"...)
    bool loop = false;        ///< loops until stopped or paused
    float volume = 1;         ///< 0 to 1, times the listener volume
    bool playOnAwake = false; ///< starts playing when the component wakes

    /// Starts the clip from the beginning.
    void play();
    /// Holds the clip where it is.
    void pause();
    /// Goes on from where `pause` held it.
    void unPause();
    void stop();
    bool isPlaying() const { return playing_; }
    /// Whether the clip belongs to the music group (the rest are effects).
    bool isMusic() const { return clip.starts_with("music"); }
    bool isPaused() const { return paused_; }
    /// How many times `play` was called (for tests and traces).
    int playCount() const { return playCount_; }

    void awake() override {
        if (playOnAwake) play();
    }
    void onDestroy() override;
    void fields(FieldVisitor& v) override {
        v("clip", clip)("loop", loop)("volume", volume)("playOnAwake", playOnAwake);
    }

private:
    bool playing_ = false;
    bool paused_ = false;
    int playCount_ = 0;
};

} // namespace zv
