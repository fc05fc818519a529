#pragma once
// The settings screen: music and sound toggles, graphics quality and frame-rate sliders with
// their labels. Every change goes straight into the player state, takes effect at once and is
// saved locally (never with a cloud attempt).
#include <string>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class AudioDriver;
class Slider;
class TextLabel;
class Toggle;

class SettingsMenu : public Component {
public:
    // Bound to the controls' value-changed events in the scene.
    void ToggleMusic();
    void ToggleSFX();
    void ChangeGraphis();
    void ChangeFPS();

    // "LOW", "MEDIUM", "HIGH" for 1, 2, 3; "error" for anything else.
    [[nodiscard]] static const char* GraphicsName(int graphics);
    // "VSync (60 FPS)", "VSync / 2 (30 FPS)", ...: the choice `fps` of the current display.
    [[nodiscard]] static std::string FPSDescription(int fps);

    // --- configured in the scene ---
    Ref<AudioDriver> audioDriver;
    Ref<Toggle> musicToggle;
    Ref<Toggle> SFXToggle;
    Ref<Slider> graphicsSlider; // whole values 1 to 3
    Ref<TextLabel> currentGrapgicsText;
    Ref<Slider> FPSSlider; // whole values, maximum 0: the negated frame-rate choice
    Ref<TextLabel> currentFPSText;

protected:
    void Start() override;

private:
    void UpdateGraphisText();
    void UpdateFPSText();
};

} // namespace dl
