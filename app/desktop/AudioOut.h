#pragma once
// The sound device: the synth renders into it on SDL's audio thread, and the game's thread
// hands it the mix and the blips of each frame. Without a device (a machine with no sound, a
// CI box) everything goes on silently after one log line.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/desktop/AudioModel.h"
#include "app/desktop/Synth.h"

namespace dl::desktop {

class AudioOut {
public:
    AudioOut() = default;
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    // Opens the default device; false (and logged once) when there is none.
    bool Open();
    [[nodiscard]] bool IsOpen() const { return device_ != 0; }

    // This frame's mix and the one-shots that began in it.
    void Update(const audio::MusicMix& mix, const std::vector<PendingBlip>& blips);

private:
    static void Fill(void* self, std::uint8_t* stream, int bytes);

    std::uint32_t device_ = 0;
    std::unique_ptr<audio::Synth> synth_;
};

} // namespace dl::desktop
