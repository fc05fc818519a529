#pragma once
// The sound the desktop game makes, built from the game's audio model without sample files:
// each music loop is a synthesized layer of one shared piece (so the loops stay in step, as
// the game expects of its loops), and each one-shot clip is a short synthesized blip chosen by
// its name. The mixer's parameters apply as the game's snapshots set them: the music and
// effects volumes in decibels and the music's low-pass cutoff in hertz.
//
// The synth is plain code: the sound device's thread calls Render, the game's thread calls
// SetMix and Play, and the caller keeps the two apart (AudioOut locks the device).
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dl::desktop::audio {

// Decibels to a linear gain; -80 dB (the game's "off") and below are silence, NaN is silence.
[[nodiscard]] float DbToGain(float db);
// The coefficient a of a one-pole low-pass y += a * (x - y) whose -3 dB point is `cutoffHz`
// at `sampleRate`; 1 (no filtering) from the Nyquist frequency on, 0 at 0 Hz or below.
[[nodiscard]] float LowPassCoefficient(float cutoffHz, float sampleRate);

// The music loops, one layer each.
enum class Layer { Menu, Game1, Game2, Game3, Dead, Count };
inline constexpr int kLayerCount = static_cast<int>(Layer::Count);

struct MusicMix {
    std::array<float, kLayerCount> layer{}; // each loop's volume, 0..1 (0 when it does not play)
    float musicDb = 0;
    float sfxDb = 0;
    float lowPassHz = 22000;
};

// The sounds a one-shot clip's name stands for.
enum class Blip {
    Coin,
    Speed,
    Slow,
    PickupSlow,
    Crash,
    Dead,
    CheckPoint,
    CheckPointFullShield,
    CriticalHealth,
    Other
};
[[nodiscard]] Blip BlipForClip(std::string_view clipName);
// Seconds the blip sounds.
[[nodiscard]] float BlipLength(Blip blip);

class Synth {
public:
    static constexpr int kMaxVoices = 16; // the oldest blip gives way beyond this
    // The loudest a sample of the output gets (-1 dB of full scale): above it the limiter turns
    // the whole mix down, so nothing ever clips, however much sounds at once.
    static constexpr float kCeiling = 0.891f;

    explicit Synth(int sampleRate);

    // The mix to move to; volumes and the cutoff glide over a few milliseconds so a change
    // never clicks.
    // Values that are not numbers count as silence (volumes) or as no filter (the cutoff).
    void SetMix(const MusicMix& mix);
    // Starts a blip at `volume` (0..1, before the effects volume).
    void Play(Blip blip, float volume);
    // Writes `frames` stereo frames (left, right interleaved), each sample within kCeiling.
    void Render(float* stereo, int frames);

    [[nodiscard]] int ActiveVoices() const { return static_cast<int>(voices_.size()); }
    [[nodiscard]] int SampleRate() const { return rate_; }
    // The lowest gain the limiter applied since the last call (1: the mix passed untouched).
    [[nodiscard]] float TakeLimiterFloor();
    // Seconds of music rendered so far (the position in the shared piece).
    [[nodiscard]] double MusicTime() const;

private:
    struct Voice {
        Blip blip;
        float volume;
        float t = 0; // seconds since it started
        float phase = 0;
        std::uint32_t noise = 0x9e3779b9u;
        float noiseState = 0;
    };
    struct Smoothed {
        std::array<float, kLayerCount> layer{};
        float music = 1, sfx = 1, lowPass = 1;
    };
    [[nodiscard]] float MusicSample(float& right);
    [[nodiscard]] float VoiceSample(Voice& v) const;
    [[nodiscard]] float Noise();

    int rate_;
    float dt_;
    MusicMix target_;
    Smoothed now_;
    bool mixed_ = false;
    std::int64_t sample_ = 0;
    std::array<float, 12> phases_{}; // oscillators of the music
    std::uint32_t noise_ = 0x2545f491u;
    float lowL1_ = 0, lowL2_ = 0, lowR1_ = 0, lowR2_ = 0;
    float peak_ = 0;         // the limiter's envelope: the recent peak, falling slowly
    float release_ = 0;      // its fall per sample
    float limiterFloor_ = 1; // see TakeLimiterFloor
    std::vector<Voice> voices_;
};

} // namespace dl::desktop::audio
