#pragma once
// A sound source on a scene object: one clip that it plays (once or looping) and one-shot sounds
// laid over it. Playback runs on real time, so sounds go on while the game clock is frozen. The
// front-end mixes what the sources say into the sound device; tests read the same fields.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/AudioClip.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Runtime.h"

namespace dl {

class SoundSource : public Component, public FrameSystem {
public:
    // A one-shot as it was asked for.
    struct OneShot {
        AudioClipRef clip;
        float volumeScale = 1; // the caller's scale, clamped to [0, 1]
        float volume = 1;      // volumeScale times the source's volume when it was played
    };

    SoundSource() = default;

    AudioClipRef clip;
    bool loop = false;
    // Starts the clip when the source is enabled (a loop that plays from the moment the scene
    // loads).
    bool playOnAwake = false;
    bool mute = false;
    // The mixer group the front-end routes this source through ("Music", "SFX", ...).
    std::string outputGroup;

    // Clamped to [0, 1]; NaN is ignored.
    void SetVolume(float volume) {
        if (!std::isnan(volume))
            volume_ = Clamp01(volume);
    }
    [[nodiscard]] float Volume() const { return volume_; }
    // Playback speed, clamped to [-3, 3]; NaN is ignored.
    void SetPitch(float pitch);
    [[nodiscard]] float Pitch() const { return pitch_; }

    // Plays the clip from its start (restarting it if it plays). Without a clip, or while the
    // source is not active and enabled, nothing plays and the fact is logged.
    void Play();
    // Plays the clip after `seconds` of real time (a later call replaces the pending start).
    void PlayDelayed(float seconds);
    // Stops the clip and cancels a pending delayed start. One-shots already asked for stay.
    void Stop();
    // True while the clip sounds (false while a delayed start is still waiting).
    [[nodiscard]] bool IsPlaying() const { return playing_; }
    [[nodiscard]] bool IsWaitingToPlay() const { return delay_ >= 0; }
    // Seconds into the clip.
    [[nodiscard]] float PlaybackTime() const { return time_; }

    // Lays `clip` over whatever plays, at volumeScale times the source's volume. Ignored (and
    // logged) without a clip or while the source is not active and enabled.
    void PlayOneShot(const AudioClipRef& clip, float volumeScale = 1.0f);
    // Every one-shot since the source was made.
    [[nodiscard]] std::size_t OneShotCount() const { return oneShotCount_; }
    [[nodiscard]] const AudioClipRef& LastOneShot() const { return lastOneShot_; }
    // Hands the one-shots not yet taken to the front-end (appended to `out`) and forgets them.
    // Only the latest kMaxPendingOneShots wait, so a source nobody drains stays small.
    void DrainOneShots(std::vector<OneShot>& out);
    [[nodiscard]] std::size_t PendingOneShots() const { return pending_.size(); }
    static constexpr std::size_t kMaxPendingOneShots = 32;

    // Moves playback (and a waiting delayed start) on by `dt` real seconds. The runtime does this
    // every frame with the unscaled step, from the frame after Play or PlayDelayed on, so a
    // delay is counted from the real clock as it stood at the call.
    void Advance(float dt);
    void AdvanceFrame(float scaledDt, float unscaledDt) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    [[nodiscard]] bool CanPlay(const char* what) const;
    void StartClip();
    void Stamp();

    float volume_ = 1;
    float pitch_ = 1;
    bool playing_ = false;
    float time_ = 0;
    float delay_ = -1;     // seconds until a delayed start; < 0 when none waits
    long stampFrame_ = -1; // the frame of the last Play / PlayDelayed
    std::size_t oneShotCount_ = 0;
    AudioClipRef lastOneShot_;
    std::vector<OneShot> pending_;
};

} // namespace dl
