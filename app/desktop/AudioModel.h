#pragma once
// Reads the game's audio model for the sound device: the music loops' volumes and the mixer's
// parameters as the game set them this frame, and the ship's one-shots not yet heard.
#include <vector>

#include "app/desktop/Synth.h"

namespace dl::scene {
struct RunScene;
}

namespace dl::desktop {

struct PendingBlip {
    audio::Blip blip;
    float volume;
};

// The loops' volumes (0 for a loop that does not play or is muted) and the mixer's values.
[[nodiscard]] audio::MusicMix ReadMusic(const scene::RunScene& scene);
// Takes the one-shots the ship's sound source has collected since the last call.
void DrainBlips(const scene::RunScene& scene, std::vector<PendingBlip>& out);

} // namespace dl::desktop
