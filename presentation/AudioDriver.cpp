#include "presentation/AudioDriver.h"

#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/VariablesGlobals.h"
#include "platform/Math.h"
#include "platform/MixerSnapshot.h"
#include "platform/SoundSource.h"
#include "platform/Time.h"

namespace dl {

namespace {
void Transition(const std::shared_ptr<MixerSnapshot>& snapshot, float seconds) {
    if (snapshot)
        snapshot->TransitionTo(seconds);
}
void SetVolume(const Ref<SoundSource>& source, float volume) {
    if (SoundSource* s = source.Get())
        s->SetVolume(volume);
}
} // namespace

AudioDriver::AudioDriver() {
    // Its own frame callback, not the scheduler: the fades run on real time while the game is
    // frozen.
    WantFrameUpdates();
}

void AudioDriver::Start() {
    // All loops start together so they stay in step; only their volumes change from here on.
    for (const Ref<SoundSource>* loop : {&ASMenuLoop, &ASGameLoop1, &ASGameLoop2, &ASGameLoop3})
        if (SoundSource* s = loop->Get())
            s->PlayDelayed(kStartDelay);
    ApplyMuteMixing();
}

void AudioDriver::ApplyMuteMixing() {
    Transition(VariablesGlobals::music ? musicEnabled : musicDisabled, kMuteMusicFade);
    Transition(VariablesGlobals::sound ? SFXEnabled : SFXDisabled, 0.0f);
}

void AudioDriver::MusicLowPass(bool active) {
    if (active)
        Transition(activeLowPass, kLowPassOnFade);
    else
        Transition(defaultLowPass, kLowPassOffFade);
}

void AudioDriver::Update() {
    const float u = Time::UnscaledDeltaTime();
    const RunState state = GameFlow::CurrentRunState();
    MenuVolume = Fade(MenuVolume, BoolToFloat(state == RunState::Menu), u);
    DeadVolume = Fade(DeadVolume, BoolToFloat(state == RunState::Dead), u);
    const LoopVolumes v = Mix(MenuVolume, DeadVolume,
                              GameSpeed::Globals::smoothedSpeed - GameSpeed::Globals::baseSpeed);
    SetVolume(ASMenuLoop, v.menu);
    SetVolume(ASDeadLoop, v.dead);
    SetVolume(ASGameLoop1, v.game1);
    SetVolume(ASGameLoop2, v.game2);
    SetVolume(ASGameLoop3, v.game3);
}

AudioDriver::LoopVolumes AudioDriver::Mix(float menuVolume, float deadVolume,
                                          float speedAboveBase) {
    const float m = menuVolume + deadVolume;
    LoopVolumes v;
    v.menu = menuVolume;
    v.dead = deadVolume;
    v.game1 = 1.0f - m;
    v.game2 = Clamp01(speedAboveBase / kLoop2Span) - m;
    v.game3 = Clamp01((speedAboveBase - kLoop2Span) / kLoop3Span) - m;
    return v;
}

float AudioDriver::Fade(float volume, float target, float unscaledDt) {
    // The step is capped at the whole gap: a frame longer than 0.2 s (a hitch, a breakpoint)
    // lands on the target instead of overshooting, and a run of such frames cannot swing ever
    // further away from it.
    volume += (target - volume) * Clamp01(unscaledDt * kFadeRate);
    return volume < kSilence ? 0.0f : volume;
}

} // namespace dl
