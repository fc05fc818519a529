/*
 * Starts a blend towards this snapshot on its mixer, or logs without one.
 */
#include "platform/MixerSnapshot.h"

#include "platform/Log.h"

namespace dl {

void MixerSnapshot::TransitionTo(float seconds) const {
    if (!mixer_) {
        Log("Mixer snapshot " + name_ + " has no mixer");
        return;
    }
    mixer_->BlendTo(*this, seconds);
}

} // namespace dl
