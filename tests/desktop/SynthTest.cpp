#include "app/desktop/Synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace dl::desktop::audio {
namespace {

constexpr int kRate = 48000;

// Root mean square of one second (after `warmup` seconds have settled the glides).
float Rms(Synth& s, float seconds, float warmup = 0.1f) {
    std::vector<float> buffer(2 * 1024);
    int left = static_cast<int>(warmup * kRate);
    while (left > 0) {
        const int n = std::min(left, 1024);
        s.Render(buffer.data(), n);
        left -= n;
    }
    double sum = 0;
    int frames = static_cast<int>(seconds * kRate);
    const int total = frames;
    while (frames > 0) {
        const int n = std::min(frames, 1024);
        s.Render(buffer.data(), n);
        for (int i = 0; i < 2 * n; ++i) {
            EXPECT_TRUE(std::isfinite(buffer[i]));
            EXPECT_LE(std::fabs(buffer[i]), Synth::kCeiling + 1e-6f);
            sum += static_cast<double>(buffer[i]) * buffer[i];
        }
        frames -= n;
    }
    return static_cast<float>(std::sqrt(sum / (2.0 * total)));
}

MusicMix Only(Layer layer, float volume = 1) {
    MusicMix m;
    m.layer[static_cast<int>(layer)] = volume;
    return m;
}

TEST(MixerMaths, DecibelsToGain) {
    struct Case {
        float db, gain;
    };
    const Case cases[] = {{0, 1},   {-6.0206f, 0.5f}, {-20, 0.1f},       {20, 10},
                          {-80, 0}, {-200, 0},        {std::nanf(""), 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(DbToGain(c.db), c.gain, 1e-4) << c.db;
}

TEST(MixerMaths, LowPassCoefficientRisesWithTheCutoffAndPassesAllAtNyquist) {
    EXPECT_FLOAT_EQ(LowPassCoefficient(0, kRate), 0);
    EXPECT_FLOAT_EQ(LowPassCoefficient(-5, kRate), 0);
    EXPECT_FLOAT_EQ(LowPassCoefficient(std::nanf(""), kRate), 0);
    EXPECT_FLOAT_EQ(LowPassCoefficient(24000, kRate), 1);
    EXPECT_FLOAT_EQ(LowPassCoefficient(30000, kRate), 1);
    const float a800 = LowPassCoefficient(800, kRate);
    EXPECT_NEAR(a800, 1 - std::exp(-2 * 3.14159265f * 800 / kRate), 1e-6);
    EXPECT_LT(a800, LowPassCoefficient(22000, kRate));
}

TEST(Synth, SilentWithNothingPlaying) {
    Synth s(kRate);
    EXPECT_FLOAT_EQ(Rms(s, 0.5f), 0);
}

TEST(Synth, EveryLoopLayerSoundsOnItsOwnAndScalesWithItsVolume) {
    for (int l = 0; l < kLayerCount; ++l) {
        Synth full(kRate), half(kRate);
        full.SetMix(Only(static_cast<Layer>(l)));
        half.SetMix(Only(static_cast<Layer>(l), 0.5f));
        const float a = Rms(full, 2), b = Rms(half, 2);
        EXPECT_GT(a, 0.01f) << "layer " << l;
        // Half the volume, half the level: one loop alone never reaches the limiter.
        EXPECT_NEAR(b / a, 0.5f, 0.01f) << "layer " << l;
    }
}

TEST(Synth, TheMusicVolumeOfTheSnapshotsMutesTheLoops) {
    Synth s(kRate);
    MusicMix m = Only(Layer::Game1);
    m.musicDb = -80; // the "music off" snapshot
    s.SetMix(m);
    EXPECT_LT(Rms(s, 1, 0.2f), 1e-4f);
}

TEST(Synth, ThePauseLowPassTakesTheTopOffTheMusic) {
    // The arpeggio is the brightest layer: at 800 Hz most of it goes.
    Synth open(kRate), muffled(kRate);
    MusicMix m = Only(Layer::Game2);
    open.SetMix(m);
    m.lowPassHz = 800;
    muffled.SetMix(m);
    EXPECT_LT(Rms(muffled, 2), Rms(open, 2) * 0.5f);
}

TEST(Synth, ABlipSoundsForItsLengthAtTheEffectsVolumeAndThenGoes) {
    Synth s(kRate);
    s.Play(Blip::Coin, 1);
    EXPECT_EQ(s.ActiveVoices(), 1);
    EXPECT_GT(Rms(s, BlipLength(Blip::Coin) * 0.8f, 0), 0.02f);
    (void)Rms(s, 0.1f, 0);
    EXPECT_EQ(s.ActiveVoices(), 0);

    Synth quiet(kRate);
    MusicMix off;
    off.sfxDb = -80;
    quiet.SetMix(off);
    quiet.Play(Blip::Crash, 1);
    EXPECT_LT(Rms(quiet, 0.3f, 0.02f), 1e-4f);
}

TEST(Synth, EveryClipNameOfTheShipHasItsOwnBlip) {
    struct Case {
        const char* clip;
        Blip blip;
    };
    const Case cases[] = {{"Coin", Blip::Coin},
                          {"Speed", Blip::Speed},
                          {"Slow", Blip::Slow},
                          {"PickupSlow", Blip::PickupSlow},
                          {"Crash", Blip::Crash},
                          {"Dead", Blip::Dead},
                          {"CheckPoint", Blip::CheckPoint},
                          {"CheckPointFullShield", Blip::CheckPointFullShield},
                          {"CriticalHealth", Blip::CriticalHealth},
                          {"Unheard", Blip::Other},
                          {"", Blip::Other}};
    for (const Case& c : cases) {
        EXPECT_EQ(BlipForClip(c.clip), c.blip) << c.clip;
        Synth s(kRate);
        s.Play(c.blip, 1);
        EXPECT_GT(Rms(s, BlipLength(c.blip), 0), 0.005f) << c.clip;
    }
}

TEST(Synth, TooManyBlipsDropTheOldestAndNonsenseVolumesAreSilence) {
    Synth s(kRate);
    for (int i = 0; i < Synth::kMaxVoices + 5; ++i)
        s.Play(Blip::Coin, 1);
    EXPECT_EQ(s.ActiveVoices(), Synth::kMaxVoices);
    s.Play(Blip::Coin, 0);
    s.Play(Blip::Coin, std::nanf(""));
    EXPECT_EQ(s.ActiveVoices(), Synth::kMaxVoices);
    MusicMix m;
    m.layer.fill(std::nanf(""));
    m.lowPassHz = std::nanf("");
    m.musicDb = std::nanf("");
    s.SetMix(m);
    (void)Rms(s, 0.5f); // every sample finite and in range
}

// The largest sample of `seconds` of output.
float Peak(Synth& s, float seconds) {
    std::vector<float> buffer(2 * 512);
    float peak = 0;
    for (int frames = static_cast<int>(seconds * kRate); frames > 0; frames -= 512) {
        const int n = std::min(frames, 512);
        s.Render(buffer.data(), n);
        for (int i = 0; i < 2 * n; ++i)
            peak = std::max(peak, std::fabs(buffer[i]));
    }
    return peak;
}

TEST(SynthMix, TheLoudestCaseStaysUnderFullScaleAndStillSounds) {
    // Every loop at full volume, both groups at the mixer's top, and every voice a crash or a
    // death: the sum is many times full scale before the limiter.
    Synth s(kRate);
    MusicMix m;
    m.layer.fill(1);
    m.musicDb = 24;
    m.sfxDb = 24;
    s.SetMix(m);
    for (int i = 0; i < Synth::kMaxVoices; ++i)
        s.Play(i % 2 ? Blip::Crash : Blip::Dead, 1);
    EXPECT_LE(Peak(s, 1.5f), Synth::kCeiling + 1e-6f);
    EXPECT_LT(s.TakeLimiterFloor(), 0.5f); // the limiter did the work
    EXPECT_GT(Rms(s, 0.5f, 0), 0.1f);      // turned down, not silenced
}

TEST(SynthMix, ARunAtFullVolumeWithItsBlipsPassesTheLimiterUntouched) {
    // What a run plays: the three game loops over each other, at the default volumes, with the
    // pickups and a crash on top. Headroom in the mix, not the limiter, keeps this in range.
    Synth s(kRate);
    MusicMix m;
    for (Layer l : {Layer::Game1, Layer::Game2, Layer::Game3})
        m.layer[static_cast<int>(l)] = 1;
    s.SetMix(m);
    for (Blip b : {Blip::Coin, Blip::CheckPointFullShield, Blip::Crash})
        s.Play(b, 1);
    const float peak = Peak(s, 2.0f);
    EXPECT_LT(peak, Synth::kCeiling);
    EXPECT_GT(peak, 0.2f);
    EXPECT_FLOAT_EQ(s.TakeLimiterFloor(), 1.0f);

    Synth menu(kRate);
    menu.SetMix(Only(Layer::Menu));
    EXPECT_LT(Peak(menu, 2.0f), Synth::kCeiling);
    EXPECT_FLOAT_EQ(menu.TakeLimiterFloor(), 1.0f);
}

} // namespace
} // namespace dl::desktop::audio
