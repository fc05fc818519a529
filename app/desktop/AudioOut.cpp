#include "app/desktop/AudioOut.h"

#include <SDL.h>
#include <dlfcn.h>

#include <string>

#include "platform/Log.h"

namespace dl::desktop {

AudioOut::~AudioOut() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

namespace {

// ALSA's library writes every failed lookup of a sound card straight to the console. SDL loads
// it at run time, so the game links nothing of it: when the library is on the machine its
// error reporting is pointed at a handler that keeps quiet (SDL still says why no device
// opened, and that goes to the game's log below).
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib)
        return; // no ALSA here: nothing to quieten
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
        set(&QuietAlsa);
    // The handle stays open: SDL's own dlopen shares this library and its handler.
}

} // namespace

bool AudioOut::Open() {
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log(std::string("Sound: no audio device, playing silently (") + SDL_GetError() + ")");
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024; // about 21 ms: short enough for the blips to land on their events
    want.callback = &AudioOut::Fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The device may pick its own rate; the synth follows it. The format stays ours (SDL
    // converts).
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        Log(std::string("Sound: no audio device, playing silently (") + SDL_GetError() + ")");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    synth_ = std::make_unique<audio::Synth>(have.freq);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOut::Update(const audio::MusicMix& mix, const std::vector<PendingBlip>& blips) {
    if (device_ == 0)
        return;
    SDL_LockAudioDevice(device_);
    synth_->SetMix(mix);
    for (const PendingBlip& b : blips)
        synth_->Play(b.blip, b.volume);
    SDL_UnlockAudioDevice(device_);
}

void AudioOut::Fill(void* self, std::uint8_t* stream, int bytes) {
    auto* out = static_cast<AudioOut*>(self);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    out->synth_->Render(reinterpret_cast<float*>(stream), frames);
}

} // namespace dl::desktop
