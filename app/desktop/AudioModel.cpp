/*
 * Reads the game's sound objects into plain values that the synth can take. ReadMusic changes
 * nothing in the scene, while DrainBlips empties the ship source's list of one-shots, so a second
 * call returns only what was played in between.
 */
#include "app/desktop/AudioModel.h"

#include "platform/AudioMixer.h"
#include "platform/MixerSnapshot.h"
#include "platform/SoundSource.h"
#include "presentation/AudioDriver.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"

namespace dl::desktop {

namespace {

float Heard(const Ref<SoundSource>& ref) {
    const SoundSource* s = ref.Get();
    if (!s || s->mute || !s->IsPlaying() || !s->IsActiveAndEnabled())
        return 0;
    return s->Volume();
}

// Every snapshot of the driver speaks to the same mixer; the first one found names it.
const AudioMixer* MixerOf(const AudioDriver& d) {
    // Snapshots that are missing or have no mixer are passed over; if none names a mixer,
    // ReadMusic keeps the default levels.
    for (const auto* snapshot :
         {d.musicEnabled.get(), d.musicDisabled.get(), d.SFXEnabled.get(), d.SFXDisabled.get(),
          d.defaultLowPass.get(), d.activeLowPass.get()})
        if (snapshot && snapshot->Mixer())
            return snapshot->Mixer().get();
    return nullptr;
}

} // namespace

audio::MusicMix ReadMusic(const scene::RunScene& scene) {
    audio::MusicMix mix;
    const AudioDriver* d = scene.audio;
    if (!d)
        return mix;
    using audio::Layer;
    mix.layer[static_cast<int>(Layer::Menu)] = Heard(d->ASMenuLoop);
    mix.layer[static_cast<int>(Layer::Game1)] = Heard(d->ASGameLoop1);
    mix.layer[static_cast<int>(Layer::Game2)] = Heard(d->ASGameLoop2);
    mix.layer[static_cast<int>(Layer::Game3)] = Heard(d->ASGameLoop3);
    mix.layer[static_cast<int>(Layer::Dead)] = Heard(d->ASDeadLoop);
    if (const AudioMixer* mixer = MixerOf(*d)) {
        // A parameter the mixer does not know leaves the default of the mix in place.
        mix.musicDb = mixer->GetFloat("MusicVolume").value_or(mix.musicDb);
        mix.sfxDb = mixer->GetFloat("SFXVolume").value_or(mix.sfxDb);
        mix.lowPassHz = mixer->GetFloat("MusicLowPass").value_or(mix.lowPassHz);
    }
    return mix;
}

void DrainBlips(const scene::RunScene& scene, std::vector<PendingBlip>& out) {
    SoundSource* source = scene.ship ? scene.ship->soundFXSource.Get() : nullptr;
    if (!source)
        return;
    std::vector<SoundSource::OneShot> shots;
    // Drained before the mute is looked at, so shots collected by a muted source are dropped and
    // do not sound late once it is unmuted.
    source->DrainOneShots(shots);
    const bool muted = source->mute;
    // Shots are appended, so blips already waiting in the caller's list are kept.
    for (const auto& shot : shots)
        if (shot.clip && !muted)
            out.push_back({audio::BlipForClip(shot.clip->Name()), shot.volume});
}

} // namespace dl::desktop
