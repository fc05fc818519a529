#pragma once
// The music: five loops that play together from shortly after start so they stay in step, with
// only their volumes changing, and the mixer snapshots for muting and the pause low-pass.
#include <memory>

#include "core/RunMusic.h"
#include "platform/Ref.h"

namespace dl {

class MixerSnapshot;
class SoundSource;

class AudioDriver : public RunMusic {
public:
    AudioDriver();

    // Applies the player's music and sound settings: music over 0.2 s, effects at once.
    void ApplyMuteMixing();
    // true: the muffled snapshot over 0.2 s; false: the clear one over 0.5 s.
    void MusicLowPass(bool active) override;
    [[nodiscard]] static float BoolToFloat(bool x) { return x ? 1.0f : 0.0f; }

    // --- the mixing maths, for tests and tools ---
    // The volumes the five loops are given for the smoothed menu and dead volumes and the
    // smoothed speed above the base speed. Negative values are silence (sources clamp).
    struct LoopVolumes {
        float menu = 0, dead = 0, game1 = 0, game2 = 0, game3 = 0;
    };
    [[nodiscard]] static LoopVolumes Mix(float menuVolume, float deadVolume, float speedAboveBase);
    // One frame of a fade toward `target` over `unscaledDt`, with the 0.2 s time constant and
    // the snap to silence below 0.001.
    [[nodiscard]] static float Fade(float volume, float target, float unscaledDt);

    static constexpr float kStartDelay = 1.0f;    // seconds before the loops start
    static constexpr float kFadeRate = 5.0f;      // 1/s
    static constexpr float kSilence = 0.001f;     // below this a smoothed volume is 0
    static constexpr float kLoop2Span = 2.4f;     // units/s above base for loop 2 to come in
    static constexpr float kLoop3Span = 3.6f;     // the next units/s for loop 3
    static constexpr float kMuteMusicFade = 0.2f; // seconds
    static constexpr float kLowPassOnFade = 0.2f;
    static constexpr float kLowPassOffFade = 0.5f;

    // --- configured in the scene ---
    Ref<SoundSource> ASMenuLoop;
    Ref<SoundSource> ASGameLoop1;
    Ref<SoundSource> ASGameLoop2;
    Ref<SoundSource> ASGameLoop3;
    Ref<SoundSource> ASDeadLoop; // started by the scene itself, never by this component
    std::shared_ptr<MixerSnapshot> musicEnabled;
    std::shared_ptr<MixerSnapshot> musicDisabled;
    std::shared_ptr<MixerSnapshot> SFXEnabled;
    std::shared_ptr<MixerSnapshot> SFXDisabled;
    std::shared_ptr<MixerSnapshot> defaultLowPass;
    std::shared_ptr<MixerSnapshot> activeLowPass;

    float MenuVolume = 1;
    float DeadVolume = 0;

protected:
    void Start() override;
    void Update() override;
};

} // namespace dl
