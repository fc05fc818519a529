#pragma once
// The sound mixer: an asset with named float parameters (group volumes in decibels, a low-pass
// cutoff, ...) that the front-end reads when it mixes. Snapshots (MixerSnapshot) move some of
// the parameters to stored values over a number of seconds of real time, so a fade started
// while the game clock is frozen still finishes.
//
// Each parameter blends on its own: a snapshot only takes over the parameters it names, so a
// music fade keeps going when a sound-effects snapshot is applied right after it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Runtime.h"

namespace dl {

class MixerSnapshot;

class AudioMixer : public FrameSystem {
public:
    // The mixer's parameters and their starting values.
    AudioMixer(std::string name, std::vector<std::pair<std::string, float>> parameters);
    ~AudioMixer() override;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    [[nodiscard]] const std::string& Name() const { return name_; }
    [[nodiscard]] bool HasParameter(std::string_view name) const;
    // The current value; empty for a name the mixer does not have.
    [[nodiscard]] std::optional<float> GetFloat(std::string_view name) const;
    // Sets a value at once and ends any blend of it. False (and logged) for an unknown name or
    // a NaN value.
    bool SetFloat(std::string_view name, float value);
    // Every parameter with its current value, in definition order.
    [[nodiscard]] std::vector<std::pair<std::string, float>> Parameters() const;

    // Blends each parameter the snapshot names from its current value to the snapshot's over
    // `seconds` of real time (at once for 0 or less). Names the mixer lacks are logged.
    void BlendTo(const MixerSnapshot& snapshot, float seconds);
    // True while some parameter is still on its way.
    [[nodiscard]] bool IsBlending() const;

    // Moves every blend on by `dt` real seconds. The runtime does this every frame (from the
    // frame after the blend started) while a blend runs; tests may call it directly.
    void Advance(float dt);
    void AdvanceFrame(float scaledDt, float unscaledDt) override;

private:
    struct Parameter {
        std::string name;
        float value = 0;
        float from = 0;
        float to = 0;
        float elapsed = 0;
        float duration = 0;
        bool blending = false;
        long startFrame = -1;
    };
    Parameter* Find(std::string_view name);
    [[nodiscard]] const Parameter* Find(std::string_view name) const;
    void Register();
    void Unregister();
    void Step(Parameter& p, float dt);

    std::string name_;
    std::vector<Parameter> parameters_;
    Runtime* runtime_ = nullptr; // the runtime that advances us while a blend runs
};

using AudioMixerRef = std::shared_ptr<AudioMixer>;

} // namespace dl
