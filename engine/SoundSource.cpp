#include "platform/SoundSource.h"

#include <cmath>

#include "platform/Log.h"
#include "platform/SceneObject.h"

namespace dl {

void SoundSource::SetPitch(float pitch) {
    if (!std::isnan(pitch))
        pitch_ = Clamp(pitch, -3.0f, 3.0f);
}

bool SoundSource::CanPlay(const char* what) const {
    if (!Enabled() || !Owner().ActiveInHierarchy()) {
        Log(std::string(what) + " on a disabled sound source: " + Owner().Name());
        return false;
    }
    return true;
}

void SoundSource::Stamp() {
    stampFrame_ = Owner().GetRuntime().FrameCount();
}

void SoundSource::StartClip() {
    delay_ = -1;
    time_ = 0;
    playing_ = true;
}

void SoundSource::Play() {
    if (!CanPlay("Play"))
        return;
    if (!clip) {
        Log("Play without a clip on sound source: " + Owner().Name());
        return;
    }
    StartClip();
    Stamp();
}

void SoundSource::PlayDelayed(float seconds) {
    if (!CanPlay("PlayDelayed"))
        return;
    if (!clip) {
        Log("PlayDelayed without a clip on sound source: " + Owner().Name());
        return;
    }
    if (std::isnan(seconds) || seconds <= 0) {
        Play();
        return;
    }
    // What plays goes on until the delayed start restarts it, as a player would hear it.
    delay_ = seconds;
    Stamp();
}

void SoundSource::Stop() {
    playing_ = false;
    delay_ = -1;
    time_ = 0;
}

void SoundSource::PlayOneShot(const AudioClipRef& shot, float volumeScale) {
    if (!shot) {
        Log("PlayOneShot without a clip on sound source: " + Owner().Name());
        return;
    }
    if (!CanPlay("PlayOneShot"))
        return;
    const float scale = std::isnan(volumeScale) ? 0.0f : Clamp01(volumeScale);
    ++oneShotCount_;
    lastOneShot_ = shot;
    if (pending_.capacity() < kMaxPendingOneShots)
        pending_.reserve(kMaxPendingOneShots); // once: a burst of pickups never grows it
    if (pending_.size() >= kMaxPendingOneShots)
        pending_.erase(pending_.begin());
    pending_.push_back({shot, scale, scale * volume_});
}

void SoundSource::DrainOneShots(std::vector<OneShot>& out) {
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

void SoundSource::Advance(float dt) {
    if (!(dt > 0))
        return;
    if (delay_ >= 0) {
        delay_ -= dt;
        if (delay_ > 0)
            return;
        // The part of the step past the start already plays, so loops started together
        // with the same delay stay in step whatever the frame rate.
        const float over = -delay_;
        StartClip();
        dt = over;
    }
    if (!playing_ || !clip)
        return;
    time_ += dt * std::fabs(pitch_);
    const float length = clip->Length();
    if (time_ < length)
        return;
    if (loop) {
        time_ = length > 0 ? std::fmod(time_, length) : 0.0f;
    } else {
        playing_ = false;
        time_ = 0;
    }
}

void SoundSource::AdvanceFrame(float /*scaledDt*/, float unscaledDt) {
    // A start asked for during this frame counts from the clock as it stood then, which
    // already includes this frame's step.
    if (Owner().GetRuntime().FrameCount() == stampFrame_)
        return;
    Advance(unscaledDt);
}

void SoundSource::OnEnable() {
    Owner().GetRuntime().RegisterFrameSystem(*this);
    if (playOnAwake)
        Play();
}

void SoundSource::OnDisable() {
    Owner().GetRuntime().UnregisterFrameSystem(*this);
    // A source that goes inactive falls silent, as it would in the player's ears.
    Stop();
}

} // namespace dl
