// The settings screen: controls set from the player state, each handler's effect, the labels,
// and the local save (never a cloud attempt) after every change.
#include "GraphicsFixture.h"

#include <memory>

#include "platform/AudioMixer.h"
#include "platform/Files.h"
#include "platform/MixerSnapshot.h"
#include "platform/Slider.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "presentation/AudioDriver.h"
#include "presentation/SettingsMenu.h"
#include "progression/SaveSystem.h"
#include "support/TempDir.h"

namespace dl {
namespace {

using G = Variables::Globals;

// Drives the settings screen through its controls and checks what each change leaves behind. SetUp
// builds the audio driver, the graphics settings and the screen, then connects the controls to the
// menu's handlers. A scene test sets any player globals it needs before stepping a frame, because
// that frame copies them into the controls. From then on, moving or pressing a control runs its
// handler, and the outcome is read from the globals, display, mixer, labels and save file.
class SettingsMenuTest : public testing::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        files::SetDataFolder(dir.Path());
        Variables::Hooks::Reset();
        // Counts sync attempts in place of making them. The lambda holds this fixture, so TearDown
        // has to reset the hooks before the fixture goes away.
        Variables::Hooks::tryAutoCloudSync = [this] { ++cloudAttempts; };
        G::music = true;
        G::sound = true;
        G::graphics = 3;
        G::baseSpeed = 5;
        G::sideThrusters = 5;
        mixer = std::make_shared<AudioMixer>("Mixer", std::vector<std::pair<std::string, float>>{
                                                          {"MusicVolume", 0}, {"SFXVolume", 0}});
        auto snapshot = [&](const char* name, const char* parameter, float value) {
            return std::make_shared<MixerSnapshot>(
                name, mixer, std::vector<std::pair<std::string, float>>{{parameter, value}});
        };
        rt.Display().refreshRate = 120;
        // Holds back the components' start-up hooks until SetUp ends, because the snapshots and
        // menu references are assigned only after AddComponent returns.
        Runtime::Construction build(rt);
        rt.CreateObject("GraphicsSettings").AddComponent<GraphicsSettings>();
        audio = &rt.CreateObject("Audio").AddComponent<AudioDriver>();
        audio->musicEnabled = snapshot("MusicOn", "MusicVolume", 0);
        audio->musicDisabled = snapshot("MusicOff", "MusicVolume", -80);
        audio->SFXEnabled = snapshot("SFXOn", "SFXVolume", 0);
        audio->SFXDisabled = snapshot("SFXOff", "SFXVolume", -80);

        SceneObject& screen = rt.CreateObject("Settings");
        music = &rt.CreateObject("Music", &screen).AddComponent<Toggle>();
        sfx = &rt.CreateObject("SFX", &screen).AddComponent<Toggle>();
        quality = &rt.CreateObject("Quality", &screen).AddComponent<Slider>();
        quality->SetMinValue(1);
        quality->SetMaxValue(3);
        quality->SetWholeNumbers(true);
        // Positions are the negated index in G::fps, so the right end, 0, is the full rate and -2
        // means index 2. The minimum of -1 is only a starting value: the first frame widens the
        // range to fit the number of rates.
        rate = &rt.CreateObject("Rate", &screen).AddComponent<Slider>();
        rate->SetMinValue(-1);
        rate->SetMaxValue(0);
        rate->SetWholeNumbers(true);
        qualityText = &rt.CreateObject("QualityText", &screen).AddComponent<TextLabel>();
        rateText = &rt.CreateObject("RateText", &screen).AddComponent<TextLabel>();
        menu = &screen.AddComponent<SettingsMenu>();
        menu->audioDriver = audio;
        menu->musicToggle = music;
        menu->SFXToggle = sfx;
        menu->graphicsSlider = quality;
        menu->currentGrapgicsText = qualityText;
        menu->FPSSlider = rate;
        menu->currentFPSText = rateText;
        // The scene's bindings.
        music->onValueChanged.AddListener([this](bool) { menu->ToggleMusic(); });
        // The handlers take no argument, so the new value is dropped here. These listeners also
        // run when code, not the player, moves a control.
        sfx->onValueChanged.AddListener([this](bool) { menu->ToggleSFX(); });
        quality->onValueChanged.AddListener([this](float) { menu->ChangeGraphis(); });
        rate->onValueChanged.AddListener([this](float) { menu->ChangeFPS(); });
    }
    void TearDown() override {
        Variables::Hooks::Reset();
        files::SetDataFolder("");
        GraphicsFixture::TearDown();
    }

    // The settings as the save file holds them.
    PlayerData Saved() {
        // An ASSERT cannot be used in a function that returns a value, so a missing file is
        // reported here and the test goes on with a default PlayerData.
        auto saved = SaveSystem::LoadData();
        EXPECT_TRUE(saved.has_value());
        return saved.value_or(PlayerData{});
    }
    [[nodiscard]] bool SaveExists() const { return files::Exists(SaveSystem::SavePath()); }

    test::TempDir dir;
    int cloudAttempts = 0;
    std::shared_ptr<AudioMixer> mixer;
    AudioDriver* audio{};
    Toggle *music{}, *sfx{};
    Slider *quality{}, *rate{};
    TextLabel *qualityText{}, *rateText{};
    SettingsMenu* menu{};
};

TEST_F(SettingsMenuTest, ControlsStartFromThePlayerState) {
    G::music = true;
    G::sound = false;
    G::graphics = 2;
    G::fps = 1;
    frames.Step();
    EXPECT_TRUE(music->IsOn());
    EXPECT_FALSE(sfx->IsOn());
    EXPECT_FLOAT_EQ(quality->Value(), 2);
    EXPECT_EQ(qualityText->Text(), "MEDIUM");
    EXPECT_FLOAT_EQ(rate->MinValue(), -3); // 120, 60, 40, 30
    EXPECT_FLOAT_EQ(rate->Value(), -1);
    EXPECT_EQ(rateText->Text(), "VSync / 2 (60 FPS)");
    // Setting the controls wrote the same values back.
    EXPECT_EQ(G::graphics, 2);
    EXPECT_EQ(G::fps, 1);
    EXPECT_FALSE(G::sound);
}

TEST_F(SettingsMenuTest, FrameRateSliderPicksAFractionOfTheDisplayRate) {
    frames.Step();
    rate->Move(-2);
    EXPECT_EQ(G::fps, 2);
    EXPECT_EQ(rt.Display().vSyncCount, 3);
    EXPECT_EQ(rt.Display().targetFrameRate, 40);
    EXPECT_EQ(rateText->Text(), "VSync / 3 (40 FPS)");
    EXPECT_EQ(Saved().fps, 2);
    rate->Move(0);
    EXPECT_EQ(G::fps, 0);
    // The full rate is the special case: index 2 gave vSyncCount 3 and 120 / 3 = 40, but index 0
    // gives vSyncCount 0 rather than 1, with targetFrameRate at 120.
    EXPECT_EQ(rt.Display().vSyncCount, 0);
    EXPECT_EQ(rt.Display().targetFrameRate, 120);
    EXPECT_EQ(rateText->Text(), "VSync (120 FPS)");
    EXPECT_EQ(Saved().fps, 0);
    EXPECT_EQ(cloudAttempts, 0);
}

TEST_F(SettingsMenuTest, LowQualityTakesEffectAtOnce) {
    frames.Step();
    ASSERT_TRUE(Visible(thruster));
    // No frame is stepped between the move and the checks, so the handler itself has to apply the
    // new quality to the display and the ship.
    quality->Move(1);
    EXPECT_EQ(G::graphics, 1);
    EXPECT_EQ(qualityText->Text(), "LOW");
    EXPECT_FLOAT_EQ(rt.Display().renderScale, 0.8f);
    EXPECT_FALSE(Visible(thruster));
    EXPECT_FALSE(Visible(sideThruster));
    EXPECT_EQ(Saved().graphics, 1);
    quality->Move(3);
    EXPECT_EQ(qualityText->Text(), "HIGH");
    EXPECT_FLOAT_EQ(rt.Display().renderScale, 1);
    EXPECT_TRUE(Visible(thruster));
    EXPECT_EQ(cloudAttempts, 0);
}

TEST_F(SettingsMenuTest, TogglesMuteThroughTheMixerAndSave) {
    frames.Step();
    sfx->Press();
    EXPECT_FALSE(G::sound);
    // An absent parameter reads as 0, the unmuted level, so it cannot pass for a mute.
    EXPECT_FLOAT_EQ(mixer->GetFloat("SFXVolume").value_or(0), -80); // at once
    EXPECT_FALSE(Saved().sound);
    music->Press();
    EXPECT_FALSE(G::music);
    EXPECT_FALSE(Saved().music);
    // Half the fade: the volume must still be between its two levels. The next 0.15 s bring the
    // total to 0.25 s, past the end.
    frames.RunFor(0.1f);
    EXPECT_GT(mixer->GetFloat("MusicVolume").value_or(0), -80); // on its way over 0.2 s
    frames.RunFor(0.15f);
    EXPECT_FLOAT_EQ(mixer->GetFloat("MusicVolume").value_or(0), -80);
    EXPECT_EQ(cloudAttempts, 0);
}

TEST_F(SettingsMenuTest, OpeningTheScreenWritesBackTheSameValuesLocally) {
    G::sound = false;
    G::fps = 2;
    frames.Step(); // the controls move from their defaults: their handlers run and save
    EXPECT_TRUE(SaveExists());
    // A handler may save while another control still shows its default, so all four values are
    // compared to catch a default stored over the player's choice.
    const PlayerData saved = Saved();
    EXPECT_TRUE(saved.music);
    EXPECT_FALSE(saved.sound);
    EXPECT_EQ(saved.graphics, 3);
    EXPECT_EQ(saved.fps, 2);
    EXPECT_EQ(cloudAttempts, 0);
}

TEST(SettingsMenuLabelsTest, Names) {
    EXPECT_STREQ(SettingsMenu::GraphicsName(1), "LOW");
    EXPECT_STREQ(SettingsMenu::GraphicsName(2), "MEDIUM");
    EXPECT_STREQ(SettingsMenu::GraphicsName(3), "HIGH");
    EXPECT_STREQ(SettingsMenu::GraphicsName(0), "error");
    EXPECT_STREQ(SettingsMenu::GraphicsName(4), "error");
    // The rates are static and outlive a test, so they are reset on both sides. The label's
    // divisor is the index plus one: index 1 reads "/ 2" beside the listed 30.
    testing::ResetAll();
    GraphicsSettings::refreshRates = {60, 30};
    EXPECT_EQ(SettingsMenu::FPSDescription(0), "VSync (60 FPS)");
    EXPECT_EQ(SettingsMenu::FPSDescription(1), "VSync / 2 (30 FPS)");
    testing::ResetAll();
}

} // namespace
} // namespace dl
