// The audio model: mixer blends on real time, source volumes, delayed starts and one-shots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/MixerSnapshot.h"
#include "platform/Runtime.h"
#include "platform/SoundSource.h"

namespace dl {
namespace {

// 1/8 s is exact in binary, so blend ends land on a frame and not a rounding error away.
constexpr float kDt = 0.125f;

class AudioTest : public ::testing::Test {
protected:
    AudioMixerRef mixer = std::make_shared<AudioMixer>(
        "Master", std::vector<std::pair<std::string, float>>{
                      {"MusicVolume", 0.0f}, {"SFXVolume", 0.0f}, {"MusicCutoff", 22000.0f}});
    MixerSnapshotRef musicOff = std::make_shared<MixerSnapshot>(
        "musicDisabled", mixer, std::vector<std::pair<std::string, float>>{{"MusicVolume", -80}});
    MixerSnapshotRef sfxOff = std::make_shared<MixerSnapshot>(
        "SFXDisabled", mixer, std::vector<std::pair<std::string, float>>{{"SFXVolume", -80}});
    Runtime rt;
    HeadlessDriver driver{rt, kDt};
    LogCapture log;

    float Get(const char* name) const { return mixer->GetFloat(name).value_or(NAN); }
};

TEST_F(AudioTest, SnapshotBlendsOnRealTimeWhileTheGameIsFrozen) {
    rt.SetTimeScale(0);
    musicOff->TransitionTo(0.5f);
    EXPECT_FLOAT_EQ(Get("MusicVolume"), 0);
    driver.Step();
    EXPECT_FLOAT_EQ(Get("MusicVolume"), -20);
    driver.Run(2);
    EXPECT_FLOAT_EQ(Get("MusicVolume"), -60);
    EXPECT_TRUE(mixer->IsBlending());
    driver.Step();
    EXPECT_FLOAT_EQ(Get("MusicVolume"), -80);
    EXPECT_FALSE(mixer->IsBlending());
    driver.Run(3); // and stays there once done
    EXPECT_FLOAT_EQ(Get("MusicVolume"), -80);
    EXPECT_FLOAT_EQ(Get("MusicCutoff"), 22000); // not named by the snapshot
}

// The music fade over 0.2 s is followed at once by an instant effects snapshot (the settings
// screen does exactly this); the second must not cut the first short.
TEST_F(AudioTest, EachParameterBlendsOnItsOwn) {
    musicOff->TransitionTo(0.5f);
    sfxOff->TransitionTo(0);
    EXPECT_FLOAT_EQ(Get("SFXVolume"), -80);
    driver.Run(2);
    EXPECT_FLOAT_EQ(Get("MusicVolume"), -40);
    // Switching back half-way starts from where the fade stands, not from the end.
    auto musicOn = std::make_shared<MixerSnapshot>(
        "musicEnabled", mixer, std::vector<std::pair<std::string, float>>{{"MusicVolume", 0}});
    musicOn->TransitionTo(0.25f);
    driver.Step();
    EXPECT_FLOAT_EQ(Get("MusicVolume"), -20);
    driver.Step();
    EXPECT_FLOAT_EQ(Get("MusicVolume"), 0);
    EXPECT_FLOAT_EQ(Get("SFXVolume"), -80);
}

// A blend asked for inside a frame counts from the clock as it stood then: the frame it was
// asked in does not count towards it.
TEST_F(AudioTest, BlendStartedDuringAFrameBeginsWithTheNextFrame) {
    struct Starter : Component {
        MixerSnapshot* snapshot = nullptr;
        void Start() override { snapshot->TransitionTo(0.25f); }
    };
    rt.CreateObject("Audio").AddComponent<Starter>().snapshot = musicOff.get();
    driver.Step(); // Start runs in this frame
    EXPECT_FLOAT_EQ(Get("MusicVolume"), 0);
    driver.Step();
    EXPECT_FLOAT_EQ(Get("MusicVolume"), -40);
    driver.Step();
    EXPECT_FLOAT_EQ(Get("MusicVolume"), -80);
}

TEST_F(AudioTest, MixerRefusesUnknownNamesAndNaN) {
    EXPECT_FALSE(mixer->SetFloat("Volume", 1));
    EXPECT_FALSE(mixer->GetFloat("Volume").has_value());
    EXPECT_FALSE(mixer->SetFloat("SFXVolume", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FLOAT_EQ(Get("SFXVolume"), 0);
    MixerSnapshot typo("typo", mixer, {{"MusicVolum", -80}, {"SFXVolume", -10}});
    typo.TransitionTo(0);
    EXPECT_FLOAT_EQ(Get("SFXVolume"), -10); // the known part still applies
    EXPECT_TRUE(log.Contains("MusicVolum"));
    MixerSnapshot orphan("orphan", nullptr, {{"MusicVolume", -80}});
    orphan.TransitionTo(0.2f);
    EXPECT_TRUE(log.Contains("has no mixer"));
}

TEST_F(AudioTest, MixerWithoutRuntimeAdvancesByHand) {
    AudioMixer alone("Alone", {{"Volume", 1}});
    MixerSnapshot down("down", nullptr, {{"Volume", 0}});
    alone.BlendTo(down, 1.0f);
    alone.Advance(0.25f);
    EXPECT_FLOAT_EQ(alone.GetFloat("Volume").value(), 0.75f);
    alone.Advance(2.0f);
    EXPECT_FLOAT_EQ(alone.GetFloat("Volume").value(), 0.0f);
    EXPECT_FALSE(alone.IsBlending());
}

TEST_F(AudioTest, VolumeIsClampedAndNaNIgnored) {
    auto& source = rt.CreateObject("Speaker").AddComponent<SoundSource>();
    const struct {
        float in, out;
    } cases[] = {{0.4f, 0.4f},
                 {-0.5f, 0.0f},
                 {1.7f, 1.0f},
                 {1.0f, 1.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 1.0f}, // keeps the previous value
                 {-std::numeric_limits<float>::infinity(), 0.0f}};
    for (const auto& c : cases) {
        source.SetVolume(c.in);
        EXPECT_FLOAT_EQ(source.Volume(), c.out) << c.in;
    }
    source.SetPitch(10);
    EXPECT_FLOAT_EQ(source.Pitch(), 3);
}

TEST_F(AudioTest, DelayedStartRunsOnRealTimeAndLoopsStayInStep) {
    auto loop = MakeAudioClip("MenuLoop", 8.0f);
    auto& menu = rt.CreateObject("Menu").AddComponent<SoundSource>();
    auto& game = rt.CreateObject("Game").AddComponent<SoundSource>();
    for (SoundSource* s : {&menu, &game}) {
        s->clip = loop;
        s->loop = true;
    }
    rt.SetTimeScale(0);
    menu.PlayDelayed(1.0f);
    driver.Step(0.3f);
    game.PlayDelayed(0.7f);
    EXPECT_FALSE(menu.IsPlaying());
    EXPECT_TRUE(menu.IsWaitingToPlay());
    driver.Step(0.6f);
    EXPECT_FALSE(menu.IsPlaying());
    driver.Step(0.2f); // real time 1.1: both started at 1.0 and are 0.1 in
    ASSERT_TRUE(menu.IsPlaying());
    ASSERT_TRUE(game.IsPlaying());
    EXPECT_NEAR(menu.PlaybackTime(), 0.1f, 1e-5);
    EXPECT_NEAR(game.PlaybackTime(), menu.PlaybackTime(), 1e-5);
    driver.Step(8.0f); // wraps
    EXPECT_TRUE(menu.IsPlaying());
    EXPECT_NEAR(menu.PlaybackTime(), 0.1f, 1e-4);
}

TEST_F(AudioTest, OnceClipEndsAndStopCancelsAWaitingStart) {
    auto& source = rt.CreateObject("Speaker").AddComponent<SoundSource>();
    source.clip = MakeAudioClip("Blip", 0.25f);
    source.Play();
    driver.Step();
    EXPECT_TRUE(source.IsPlaying());
    driver.Step();
    EXPECT_FALSE(source.IsPlaying());

    source.PlayDelayed(0.1f);
    source.Stop();
    driver.Run(4);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_FALSE(source.IsWaitingToPlay());
}

TEST_F(AudioTest, OneShotsAreRecordedAndDrained) {
    auto& object = rt.CreateObject("Ship");
    auto& source = object.AddComponent<SoundSource>();
    source.SetVolume(0.5f);
    auto coin = MakeAudioClip("Coin", 0.3f);
    auto crash = MakeAudioClip("Crash", 0.8f);
    source.PlayOneShot(coin);
    source.PlayOneShot(crash, 2.0f); // scale clamped to 1
    EXPECT_EQ(source.OneShotCount(), 2u);
    EXPECT_EQ(source.LastOneShot(), crash);
    std::vector<SoundSource::OneShot> drained;
    source.DrainOneShots(drained);
    ASSERT_EQ(drained.size(), 2u);
    EXPECT_EQ(drained[0].clip, coin);
    EXPECT_FLOAT_EQ(drained[1].volumeScale, 1.0f);
    EXPECT_FLOAT_EQ(drained[1].volume, 0.5f);
    EXPECT_EQ(source.PendingOneShots(), 0u);

    // Nobody draining: the queue stays bounded, the count goes on.
    for (int i = 0; i < 100; ++i)
        source.PlayOneShot(coin);
    EXPECT_EQ(source.PendingOneShots(), SoundSource::kMaxPendingOneShots);
    EXPECT_EQ(source.OneShotCount(), 102u);

    // A null clip or an inactive source plays nothing, and says so.
    source.PlayOneShot(nullptr);
    object.SetActive(false);
    source.PlayOneShot(coin);
    EXPECT_EQ(source.OneShotCount(), 102u);
    EXPECT_TRUE(log.Contains("without a clip"));
    EXPECT_TRUE(log.Contains("disabled sound source"));
}

TEST_F(AudioTest, DisablingFallsSilentAndPlayOnAwakeRestarts) {
    auto& object = rt.CreateObject("Dead");
    auto& source = object.AddComponent<SoundSource>();
    source.clip = MakeAudioClip("DeadLoop", 4);
    source.loop = true;
    source.playOnAwake = true;
    object.SetActive(false);
    object.SetActive(true);
    EXPECT_TRUE(source.IsPlaying());
    object.SetActive(false);
    EXPECT_FALSE(source.IsPlaying());
}

} // namespace
} // namespace dl
