#pragma once
// Stored values for some parameters of one mixer ("music muted", "low-pass on"). An asset,
// held by shared_ptr.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/AudioMixer.h"

namespace dl {

class MixerSnapshot {
public:
    MixerSnapshot(std::string name, AudioMixerRef mixer,
                  std::vector<std::pair<std::string, float>> values)
        : name_(std::move(name)), mixer_(std::move(mixer)), values_(std::move(values)) {}

    [[nodiscard]] const std::string& Name() const { return name_; }
    [[nodiscard]] const AudioMixerRef& Mixer() const { return mixer_; }
    [[nodiscard]] const std::vector<std::pair<std::string, float>>& Values() const {
        return values_;
    }

    // Moves the mixer to this snapshot over `seconds` of real time (unaffected by the time
    // scale); 0 applies it at once. A snapshot without a mixer logs and does nothing.
    void TransitionTo(float seconds) const;

private:
    std::string name_;
    AudioMixerRef mixer_;
    std::vector<std::pair<std::string, float>> values_;
};

using MixerSnapshotRef = std::shared_ptr<MixerSnapshot>;

} // namespace dl
