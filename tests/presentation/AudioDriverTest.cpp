// The music driver in a small scene: the delayed start, the layer volumes against the speed,
// fades on real time while the game is frozen, and the mute and low-pass snapshots.
#include <gtest/gtest.h>

#include <memory>

#include "common/ResetAll.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "platform/AudioClip.h"
#include "platform/AudioMixer.h"
#include "platform/HeadlessDriver.h"
#include "platform/MixerSnapshot.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/SoundSource.h"
#include "platform/Time.h"
#include "presentation/AudioDriver.h"
#include "progression/Variables.h"

namespace dl {
namespace {

using Flow = GameFlow::Globals;
using Speed = GameSpeed::Globals;

// Builds a scene by hand, a root with five loop sources and an AudioDriver, and runs it at sixty
// frames a second to watch volumes and mixer parameters. Tests write the run flags, speed and
// sound settings straight into the static globals, step frames, then read the sources and the
// mixer. Those globals and the time scale outlive a test, so the state is reset before and after
// each one. The driver's sources and snapshots must be wired before the first frame, because its
// Start already uses them.
class AudioDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ResetAll();
        Variables::Globals::music = true;
        Variables::Globals::sound = true;
        mixer = std::make_shared<AudioMixer>(
            "Mixer", std::vector<std::pair<std::string, float>>{
                         {"MusicVolume", 0}, {"SFXVolume", 0}, {"MusicCutoff", 22000}});
        SceneObject& root = rt.CreateObject("Music");
        // Captures by reference and returns a raw pointer; the source belongs to the object
        // created under the root, not to the fixture.
        auto loop = [&](const char* name, bool playOnAwake) {
            SceneObject& o = rt.CreateObject(name, &root);
            auto& s = o.AddComponent<SoundSource>();
            s.clip = MakeAudioClip(name, 32);
            s.loop = true;
            s.playOnAwake = playOnAwake;
            return &s;
        };
        menu = loop("Menu", false);
        game1 = loop("Game1", false);
        game2 = loop("Game2", false);
        game3 = loop("Game3", false);
        dead = loop("Dead", true); // the scene starts the dead loop itself
        driver = &root.AddComponent<AudioDriver>();
        driver->ASMenuLoop = menu;
        driver->ASGameLoop1 = game1;
        driver->ASGameLoop2 = game2;
        driver->ASGameLoop3 = game3;
        driver->ASDeadLoop = dead;
        // A snapshot here carries one parameter, so a music fade and a low-pass fade can be
        // checked without either touching the other's value.
        auto snapshot = [&](const char* name, const char* parameter, float value) {
            return std::make_shared<MixerSnapshot>(
                name, mixer, std::vector<std::pair<std::string, float>>{{parameter, value}});
        };
        driver->musicEnabled = snapshot("MusicOn", "MusicVolume", 0);
        driver->musicDisabled = snapshot("MusicOff", "MusicVolume", -80);
        driver->SFXEnabled = snapshot("SFXOn", "SFXVolume", 0);
        driver->SFXDisabled = snapshot("SFXOff", "SFXVolume", -80);
        driver->defaultLowPass = snapshot("LowPassOff", "MusicCutoff", 22000);
        driver->activeLowPass = snapshot("LowPassOn", "MusicCutoff", 500);
    }
    void TearDown() override { testing::ResetAll(); }

    // A parameter the mixer lacks reads as -1, which equals none of the expected values and also
    // fails the strict `> -1` check in the mute test.
    float Param(const char* name) const { return mixer->GetFloat(name).value_or(-1); }

    // Declared before `frames`, which is built from it: members are constructed in this order and
    // destroyed in reverse.
    Runtime rt;
    HeadlessDriver frames{rt, 1.0f / 60.0f};
    std::shared_ptr<AudioMixer> mixer;
    SoundSource *menu{}, *game1{}, *game2{}, *game3{}, *dead{};
    AudioDriver* driver{};
};

TEST_F(AudioDriverTest, LoopsStartTogetherAfterASecondWithTheMenuLoopUp) {
    // The two runs bracket the one-second delay: at 0.9 s nothing plays, at 1.1 s all four loops
    // do.
    frames.RunFor(0.9f);
    for (SoundSource* s : {menu, game1, game2, game3})
        EXPECT_FALSE(s->IsPlaying());
    frames.RunFor(0.2f);
    for (SoundSource* s : {menu, game1, game2, game3})
        EXPECT_TRUE(s->IsPlaying());
    // started on the same frame: in step
    EXPECT_FLOAT_EQ(menu->PlaybackTime(), game3->PlaybackTime());
    // The menu loop starts at full volume rather than fading in, and that volume holds the game
    // layers at zero.
    EXPECT_FLOAT_EQ(menu->Volume(), 1);
    EXPECT_FLOAT_EQ(dead->Volume(), 0);
    for (SoundSource* s : {game1, game2, game3})
        EXPECT_FLOAT_EQ(s->Volume(), 0);
}

TEST_F(AudioDriverTest, GameLayersFollowTheSmoothedSpeed) {
    Flow::gameIsRunning = true;
    Speed::baseSpeed = 8;
    const struct {
        float above, loop2, loop3;
    } cases[] = {{0, 0, 0}, {1.2f, 0.5f, 0}, {4.2f, 1, 0.5f}, {6.0f, 1, 1}, {10, 1, 1}};
    for (const auto& c : cases) {
        // Layer 2 rises over the first 2.4 above base speed, so 1.2 gives 0.5. Layer 3 rises from
        // 2.4 to 6, so 4.2 gives (4.2 - 2.4) / 3.6 = 0.5.
        Speed::smoothedSpeed = Speed::baseSpeed + c.above;
        frames.RunFor(3); // the menu loop has long faded out
        EXPECT_FLOAT_EQ(driver->MenuVolume, 0) << c.above;
        EXPECT_FLOAT_EQ(menu->Volume(), 0) << c.above;
        EXPECT_FLOAT_EQ(game1->Volume(), 1) << c.above;
        EXPECT_NEAR(game2->Volume(), c.loop2, 1e-5) << c.above;
        EXPECT_NEAR(game3->Volume(), c.loop3, 1e-5) << c.above;
    }
}

TEST_F(AudioDriverTest, DeadMenuFadesOnRealTimeWhileTheGameIsFrozen) {
    Flow::gameIsRunning = true;
    Speed::smoothedSpeed = Speed::baseSpeed + 6;
    frames.RunFor(3);
    Flow::dead = true;
    Flow::gameIsPaused = true;
    Time::SetTimeScale(0);
    // Twelve frames, each closing 5/60 = 1/12 of the gap, leave (11/12)^12 = 0.35 of it, so the
    // volume is about 0.65 and inside the tolerance.
    frames.RunFor(0.2f); // one time constant
    EXPECT_NEAR(driver->DeadVolume, 0.63f, 0.05f);
    frames.RunFor(0.8f);
    EXPECT_EQ(Time::DeltaTime(), 0);
    EXPECT_GT(dead->Volume(), 0.99f);
    for (SoundSource* s : {game1, game2, game3})
        EXPECT_LT(s->Volume(), 0.01f);
    EXPECT_FLOAT_EQ(menu->Volume(), 0); // stays silent until the run is stopped

    Flow::dead = Flow::gameIsRunning = Flow::gameIsPaused = false;
    Time::SetTimeScale(1);
    frames.RunFor(3);
    // An exact zero is expected because a fade towards silence snaps to 0 once it is small enough;
    // the menu's rise is only checked to be close to 1.
    EXPECT_FLOAT_EQ(driver->DeadVolume, 0);
    EXPECT_GT(menu->Volume(), 0.999f);
}

TEST_F(AudioDriverTest, MutingMusicFadesAndMutingEffectsIsImmediate) {
    Variables::Globals::music = false;
    Variables::Globals::sound = false;
    frames.Step(); // Start applies the settings
    EXPECT_FLOAT_EQ(Param("SFXVolume"), -80);
    EXPECT_GT(Param("MusicVolume"), -1);
    frames.RunFor(0.1f);
    // Halfway after 0.1 s means the whole 80 dB fade takes about 0.2 s; the next check, at 0.25 s,
    // finds it finished.
    EXPECT_NEAR(Param("MusicVolume"), -40, 6);
    frames.RunFor(0.15f);
    EXPECT_FLOAT_EQ(Param("MusicVolume"), -80);

    Variables::Globals::music = true;
    Variables::Globals::sound = true;
    driver->ApplyMuteMixing();
    // No frame runs between the call and this check, so the effects volume has to change inside
    // ApplyMuteMixing itself.
    EXPECT_FLOAT_EQ(Param("SFXVolume"), 0);
    frames.RunFor(0.25f);
    EXPECT_FLOAT_EQ(Param("MusicVolume"), 0);
}

TEST_F(AudioDriverTest, LowPassSnapshotsUseTheirOwnDurations) {
    frames.Step();
    Time::SetTimeScale(0); // the pause menu
    driver->MusicLowPass(true);
    frames.RunFor(0.1f);
    EXPECT_GT(Param("MusicCutoff"), 500);
    frames.RunFor(0.15f);
    EXPECT_FLOAT_EQ(Param("MusicCutoff"), 500);
    driver->MusicLowPass(false);
    // Opening the filter takes longer than closing it: closing is done within 0.25 s, while this
    // is still under way at 0.4 s and done by 0.55 s.
    frames.RunFor(0.4f);
    EXPECT_LT(Param("MusicCutoff"), 22000);
    frames.RunFor(0.15f);
    EXPECT_FLOAT_EQ(Param("MusicCutoff"), 22000);
}

TEST_F(AudioDriverTest, MissingSourcesAndSnapshotsAreSkipped) {
    // With no source for layer 2 the other loops must still start, and with no muted snapshot the
    // mixer keeps its initial 0 although music is off.
    driver->ASGameLoop2 = nullptr;
    driver->musicDisabled = nullptr;
    Variables::Globals::music = false;
    frames.RunFor(1.5f);
    EXPECT_TRUE(game1->IsPlaying());
    EXPECT_FALSE(game2->IsPlaying());
    EXPECT_FLOAT_EQ(Param("MusicVolume"), 0);
}

} // namespace
} // namespace dl
