#pragma once
// The music: five loops that play together from shortly after start so they stay in step, with
// only their volumes changing, and the mixer snapshots for muting and the pause low-pass.
#include <memory>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class MixerSnapshot;
class SoundSource;

class AudioDriver : public Component {
public:
    AudioDriver();

    void ApplyMuteMixing();
    void MusicLowPass(bool active);
    [[nodiscard]] static float BoolToFloat(bool x) { return x ? 1.0f : 0.0f; }

    // --- configured in the scene ---
    Ref<SoundSource> ASMenuLoop;
    Ref<SoundSource> ASGameLoop1;
    Ref<SoundSource> ASGameLoop2;
    Ref<SoundSource> ASGameLoop3;
    Ref<SoundSource> ASDeadLoop;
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
