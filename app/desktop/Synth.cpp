#include "app/desktop/Synth.h"

#include <algorithm>
#include <cmath>

#include "platform/Math.h"

namespace dl::desktop::audio {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;
constexpr float kBeat = 0.5f;     // 120 beats per minute
constexpr float kBar = 4 * kBeat; // one chord per bar, four bars round
// The buses' share of full scale: a run's three loops with a crash and a pickup on top stay
// under the limiter's ceiling, so it only acts when the volumes are pushed past 0 dB.
constexpr float kMusicBus = 0.5f;
constexpr float kEffectsBus = 0.45f;

// A minor, F, C, G: each chord's notes (MIDI numbers), the root first.
constexpr int kChords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};

float Midi(int note) {
    return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f);
}

// The rise and fall of a note of `length` seconds at `t`: quick in, a decay, never a step.
float Pluck(float t, float length, float decay) {
    if (t < 0 || t >= length)
        return 0;
    const float attack = std::min(t / 0.005f, 1.0f);
    const float release = std::min((length - t) / 0.01f, 1.0f);
    return attack * release * std::exp(-t * decay);
}

float Square(float phase) {
    // The first odd harmonics only: round enough not to buzz at low volume.
    return std::sin(phase) + std::sin(3 * phase) / 3 + std::sin(5 * phase) / 5;
}

float Triangle(float phase) {
    const float x = phase / kTwoPi;
    return 4 * std::fabs(x - std::floor(x + 0.5f)) - 1;
}

void Advance(float& phase, float hz, float dt) {
    phase += kTwoPi * hz * dt;
    if (phase > kTwoPi)
        phase -= kTwoPi * std::floor(phase / kTwoPi);
}

float Glide(float now, float target, float k) {
    return now + (target - now) * k;
}

} // namespace

float DbToGain(float db) {
    if (!(db > -80.0f))
        return 0; // also NaN
    return std::pow(10.0f, std::min(db, 24.0f) / 20.0f);
}

float LowPassCoefficient(float cutoffHz, float sampleRate) {
    if (!(cutoffHz > 0) || !(sampleRate > 0))
        return 0;
    if (cutoffHz >= sampleRate * 0.5f)
        return 1;
    return 1 - std::exp(-kTwoPi * cutoffHz / sampleRate);
}

Blip BlipForClip(std::string_view n) {
    if (n == "Coin")
        return Blip::Coin;
    if (n == "Speed")
        return Blip::Speed;
    if (n == "Slow")
        return Blip::Slow;
    if (n == "PickupSlow")
        return Blip::PickupSlow;
    if (n == "Crash")
        return Blip::Crash;
    if (n == "Dead")
        return Blip::Dead;
    if (n == "CheckPoint")
        return Blip::CheckPoint;
    if (n == "CheckPointFullShield")
        return Blip::CheckPointFullShield;
    if (n == "CriticalHealth")
        return Blip::CriticalHealth;
    return Blip::Other;
}

float BlipLength(Blip b) {
    switch (b) {
    case Blip::Coin:
        return 0.25f;
    case Blip::Speed:
        return 0.35f;
    case Blip::Slow:
        return 0.4f;
    case Blip::PickupSlow:
        return 0.3f;
    case Blip::Crash:
        return 0.45f;
    case Blip::Dead:
        return 1.2f;
    case Blip::CheckPoint:
        return 0.4f;
    case Blip::CheckPointFullShield:
        return 0.5f;
    case Blip::CriticalHealth:
        return 0.3f;
    case Blip::Other:
        return 0.12f;
    }
    return 0.12f;
}

Synth::Synth(int sampleRate)
    : rate_(std::max(sampleRate, 8000)), dt_(1.0f / static_cast<float>(rate_)) {
    now_.lowPass = LowPassCoefficient(target_.lowPassHz, static_cast<float>(rate_));
    release_ = std::exp(-dt_ / 0.25f); // back up to full gain over a quarter of a second
}

float Synth::TakeLimiterFloor() {
    const float floor = limiterFloor_;
    limiterFloor_ = 1;
    return floor;
}

void Synth::SetMix(const MusicMix& mix) {
    target_ = mix;
    for (float& v : target_.layer)
        if (!std::isfinite(v))
            v = 0;
    if (std::isnan(target_.musicDb))
        target_.musicDb = -80;
    if (std::isnan(target_.sfxDb))
        target_.sfxDb = -80;
    if (std::isnan(target_.lowPassHz))
        target_.lowPassHz = 22000;
    if (!mixed_) {
        // The first mix is where the sound starts from: no glide in from the defaults.
        mixed_ = true;
        for (int l = 0; l < kLayerCount; ++l)
            now_.layer[l] = Clamp01(target_.layer[l]);
        now_.music = DbToGain(target_.musicDb);
        now_.sfx = DbToGain(target_.sfxDb);
        now_.lowPass = LowPassCoefficient(target_.lowPassHz, static_cast<float>(rate_));
    }
}

double Synth::MusicTime() const {
    return static_cast<double>(sample_) / rate_;
}

float Synth::Noise() {
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    return static_cast<float>(noise_) / 2147483648.0f - 1.0f;
}

void Synth::Play(Blip blip, float volume) {
    if (!(volume > 0))
        return;
    if (static_cast<int>(voices_.size()) >= kMaxVoices)
        voices_.erase(voices_.begin());
    Voice v{blip, std::min(volume, 1.0f)};
    v.noise ^= static_cast<std::uint32_t>(sample_ * 2654435761u);
    voices_.push_back(v);
}

float Synth::MusicSample(float& right) {
    const double time = MusicTime();
    const float inPiece = static_cast<float>(std::fmod(time, 4.0 * kBar));
    const int bar = static_cast<int>(inPiece / kBar) % 4;
    const float inBar = inPiece - static_cast<float>(bar) * kBar;
    const float inBeat = std::fmod(inBar, kBeat);
    const int beat = static_cast<int>(inBar / kBeat);
    const int* chord = kChords[bar];
    const auto& vol = now_.layer;
    float left = 0;
    right = 0;

    // The pad of the chord, two slightly detuned voices per note: the menu's whole layer, and
    // under the first game layer's bass so a run at its starting speed is music too.
    float pad = 0;
    {
        const float swell = 0.8f + 0.2f * std::sin(kTwoPi * inBar / kBar);
        const float edge = std::min({inBar / 0.06f, (kBar - inBar) / 0.06f, 1.0f});
        for (int i = 0; i < 3; ++i) {
            Advance(phases_[i], Midi(chord[i] + 12), dt_);
            Advance(phases_[3 + i], Midi(chord[i] + 12) * 1.004f, dt_);
            pad += std::sin(phases_[i]) + std::sin(phases_[3 + i]);
        }
        pad *= swell * edge / 6;
        left += pad * 0.5f * vol[0];
        right += pad * 0.5f * vol[0];
    }
    // Game 1: the bass on the eighths and a kick on the beat, over the pad.
    {
        const float inEighth = std::fmod(inBar, kBeat / 2);
        Advance(phases_[6], Midi(chord[0] - 12), dt_);
        const float bass = Triangle(phases_[6]) * Pluck(inEighth, kBeat / 2, 7) * 0.45f;
        const float kickHz = 50 + 90 * std::exp(-inBeat * 30);
        Advance(phases_[7], kickHz, dt_);
        const float kick = std::sin(phases_[7]) * Pluck(inBeat, 0.2f, 14) * 0.6f;
        const float s = (bass + kick + pad * 0.25f) * vol[1];
        left += s;
        right += s;
    }
    // Game 2: an arpeggio of the chord on the sixteenths, two octaves up, panned left.
    {
        const float sixteenth = kBeat / 4;
        const int step = static_cast<int>(inBar / sixteenth);
        const float inStep = inBar - static_cast<float>(step) * sixteenth;
        static constexpr int kPattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        Advance(phases_[8], Midi(chord[kPattern[step % 8]] + 24), dt_);
        const float s = Square(phases_[8]) * Pluck(inStep, sixteenth, 18) * 0.16f * vol[2];
        left += s * 1.2f;
        right += s * 0.8f;
    }
    // Game 3: hats on the off-beats and a snare on beats two and four, panned right.
    {
        const float offBeat = std::fmod(inBar + kBeat / 2, kBeat);
        const float n = Noise();
        const float hat = n * Pluck(offBeat, 0.06f, 60) * 0.18f;
        const float snare = (beat % 2 == 1) ? n * Pluck(inBeat, 0.18f, 20) * 0.3f : 0.0f;
        Advance(phases_[9], 185, dt_);
        const float body =
            (beat % 2 == 1) ? std::sin(phases_[9]) * Pluck(inBeat, 0.1f, 30) * 0.2f : 0.0f;
        const float s = (hat + snare + body) * vol[3];
        left += s * 0.8f;
        right += s * 1.2f;
    }
    // Dead: a low, slowly beating drone on A.
    {
        Advance(phases_[10], 55.0f, dt_);
        Advance(phases_[11], 55.4f, dt_);
        const float s =
            (std::sin(phases_[10]) + 0.7f * std::sin(phases_[11] * 1.5f)) * 0.3f * vol[4];
        left += s;
        right += s;
    }
    return left;
}

float Synth::VoiceSample(Voice& v) const {
    const float t = v.t;
    const float len = BlipLength(v.blip);
    auto tone = [&](float hz) {
        Advance(v.phase, hz, dt_);
        return v.phase;
    };
    auto noise = [&]() {
        v.noise ^= v.noise << 13;
        v.noise ^= v.noise >> 17;
        v.noise ^= v.noise << 5;
        const float white = static_cast<float>(v.noise) / 2147483648.0f - 1.0f;
        v.noiseState += (white - v.noiseState) * 0.3f; // darker than white noise
        return v.noiseState;
    };
    float s = 0;
    switch (v.blip) {
    case Blip::Coin:
        s = Square(tone(t < 0.07f ? 988.0f : 1319.0f)) * Pluck(t, len, 9) * 0.35f;
        break;
    case Blip::Speed:
        s = Square(tone(300 + 900 * t / len)) * Pluck(t, len, 4) * 0.3f;
        break;
    case Blip::Slow:
        s = Triangle(tone(900 - 700 * t / len)) * Pluck(t, len, 4) * 0.45f;
        break;
    case Blip::PickupSlow:
        s = Triangle(tone(t < 0.12f ? 660.0f : 440.0f)) * Pluck(t, len, 6) * 0.45f;
        break;
    case Blip::Crash:
        s = (noise() * 1.6f + std::sin(tone(80)) * 0.6f) * Pluck(t, len, 9) * 0.6f;
        break;
    case Blip::Dead:
        s = (noise() * 1.2f + Triangle(tone(220 * std::exp(-t * 1.6f)))) * Pluck(t, len, 2.5f) *
            0.5f;
        break;
    case Blip::CheckPoint:
    case Blip::CheckPointFullShield: {
        static constexpr float kNotes[4] = {523.25f, 659.25f, 783.99f, 1046.5f};
        const int count = v.blip == Blip::CheckPoint ? 3 : 4;
        const int i = std::min(static_cast<int>(t / 0.08f), count - 1);
        s = std::sin(tone(kNotes[i])) * Pluck(t - 0.08f * static_cast<float>(i), len, 8) * 0.4f;
        break;
    }
    case Blip::CriticalHealth:
        s = (t < 0.1f || (t > 0.15f && t < 0.25f)) ? Square(tone(880)) * 0.25f : 0.0f;
        s *= Pluck(t, len, 1);
        break;
    case Blip::Other:
        s = std::sin(tone(660)) * Pluck(t, len, 10) * 0.3f;
        break;
    }
    return s * v.volume;
}

void Synth::Render(float* out, int frames) {
    // About 5 ms to settle: no zipper noise, and a snapshot's fade stays the game's own.
    const float k = 1 - std::exp(-dt_ / 0.005f);
    const float targetMusic = DbToGain(target_.musicDb);
    const float targetSfx = DbToGain(target_.sfxDb);
    const float targetLowPass = LowPassCoefficient(target_.lowPassHz, static_cast<float>(rate_));
    for (int i = 0; i < frames; ++i) {
        for (int l = 0; l < kLayerCount; ++l)
            now_.layer[l] = Glide(now_.layer[l], Clamp01(target_.layer[l]), k);
        now_.music = Glide(now_.music, targetMusic, k);
        now_.sfx = Glide(now_.sfx, targetSfx, k);
        now_.lowPass = Glide(now_.lowPass, targetLowPass, k);

        float right = 0;
        float left = MusicSample(right);
        // Two poles: the pause muffle is plainly audible, not just a little duller.
        lowL1_ += now_.lowPass * (left - lowL1_);
        lowL2_ += now_.lowPass * (lowL1_ - lowL2_);
        lowR1_ += now_.lowPass * (right - lowR1_);
        lowR2_ += now_.lowPass * (lowR1_ - lowR2_);
        left = lowL2_ * now_.music * kMusicBus;
        right = lowR2_ * now_.music * kMusicBus;

        float effects = 0;
        for (Voice& v : voices_) {
            effects += VoiceSample(v);
            v.t += dt_;
        }
        effects *= now_.sfx * kEffectsBus;
        left += effects;
        right += effects;
        if (!std::isfinite(left) || !std::isfinite(right))
            left = right = 0;
        // A peak limiter: its envelope jumps to any louder sample at once (so no sample ever
        // passes the ceiling) and falls back slowly, so the gain rides the loud moment instead
        // of bending each wave into a clip.
        peak_ = std::max({std::fabs(left), std::fabs(right), peak_ * release_});
        const float gain = peak_ > kCeiling ? kCeiling / peak_ : 1.0f;
        limiterFloor_ = std::min(limiterFloor_, gain);
        out[2 * i] = left * gain;
        out[2 * i + 1] = right * gain;
        ++sample_;
    }
    std::erase_if(voices_, [](const Voice& v) { return v.t >= BlipLength(v.blip); });
}

} // namespace dl::desktop::audio
