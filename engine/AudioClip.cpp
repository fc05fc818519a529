/*
 * Builds a named clip, storing a NaN or negative length as 0.
 */
#include "platform/AudioClip.h"

#include <cmath>

namespace dl {

AudioClip::AudioClip(std::string name, float lengthSeconds)
    : name_(std::move(name)),
      length_(std::isnan(lengthSeconds) || lengthSeconds < 0 ? 0.0f : lengthSeconds) {}

} // namespace dl
