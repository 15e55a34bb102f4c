#include "platform/audio.h"

#include "platform/world.h"

namespace zv {

void AudioSource::play() {
    playing_ = true;
    paused_ = false;
    ++playCount_;
    world().audio().play(*this);
    if (WorldObserver* o = world().observer) o->soundPlayed(*this);
}

void AudioSource::pause() {
    if (!playing_) return;
    // `playing_` stays true while paused, so destroying a paused source still stops it at the
    // output.
    paused_ = true;
    world().audio().pause(*this);
}

void AudioSource::unPause() {
    if (!paused_) return;
    paused_ = false;
    world().audio().resume(*this);
}

void AudioSource::stop() {
    playing_ = false;
    paused_ = false;
    world().audio().stop(*this);
}

void AudioSource::onDestroy() {
    if (playing_) world().audio().stop(*this);
}

} // namespace zv
