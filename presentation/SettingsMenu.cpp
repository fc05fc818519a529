/*
 * Ties the settings controls to the values in VariablesGlobals. Start copies the stored values
 * into the controls and labels. From then on a handler reads its control's position, stores it,
 * has AudioDriver or GraphicsSettings apply it, and requests a save. Storing has to come first,
 * because the apply calls are handed no value.
 */
#include "presentation/SettingsMenu.h"

#include "core/SaveRequest.h"
#include "core/VariablesGlobals.h"
#include "platform/Slider.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "presentation/AudioDriver.h"
#include "presentation/GraphicsSettings.h"
#include "presentation/NumberFormat.h"

namespace dl {

namespace {
// A slider position as a whole setting, halves to the even neighbour.
std::int32_t WholeValue(float value) {
    const float whole = NumberFormat::RoundHalfEven(value);
    // The range test is negated so that NaN, for which both comparisons are false, also ends up as
    // 0. It also keeps the cast below within what an int32 can hold.
    if (!(whole > -1e6f && whole < 1e6f))
        return 0; // the sliders span a few steps; anything else is a broken control
    return static_cast<std::int32_t>(whole);
}

void SaveLocally() {
    // Settings are device choices: saved at once, but never worth a cloud round trip.
    SaveRequest::Send(false);
}
} // namespace

void SettingsMenu::Start() {
    // Setting the controls may fire the handlers; they write back the same values.
    if (musicToggle)
        musicToggle->SetIsOn(VariablesGlobals::music);
    if (SFXToggle)
        SFXToggle->SetIsOn(VariablesGlobals::sound);
    if (graphicsSlider)
        graphicsSlider->SetValue(static_cast<float>(VariablesGlobals::graphics));
    UpdateGraphisText();
    if (FPSSlider) {
        // With three refresh rates the slider runs from -2 to 0, and choice 1 sits at -1. The
        // minimum is set first so that the position is already in range when it is written.
        const auto count = static_cast<float>(GraphicsSettings::RefreshRates().size());
        FPSSlider->SetMinValue(1.0f - count);
        FPSSlider->SetValue(-static_cast<float>(VariablesGlobals::fps));
    }
    UpdateFPSText();
}

const char* SettingsMenu::GraphicsName(int graphics) {
    switch (graphics) {
    case 1:
        return "LOW";
    case 2:
        return "MEDIUM";
    case 3:
        return "HIGH";
    default:
        return "error";
    }
}

std::string SettingsMenu::FPSDescription(int fps) {
    const auto& rates = GraphicsSettings::RefreshRates();
    // A choice outside the list reads the first rate instead of indexing past the end.
    const int index = fps >= 0 && fps < static_cast<int>(rates.size()) ? fps : 0;
    LabelText text;
    text.Append("VSync");
    // The divisor is one more than the index: choice 2 appends " / 3", while choice 0 stays plain
    // "VSync".
    if (fps > 0)
        text.Append(" / ").AppendInteger(fps + 1);
    text.Append(" (").AppendInteger(rates[static_cast<std::size_t>(index)]).Append(" FPS)");
    return std::string(text.View());
}

void SettingsMenu::UpdateGraphisText() {
    if (currentGrapgicsText)
        currentGrapgicsText->SetText(GraphicsName(VariablesGlobals::graphics));
}

void SettingsMenu::UpdateFPSText() {
    if (currentFPSText)
        currentFPSText->SetText(FPSDescription(VariablesGlobals::fps));
}

void SettingsMenu::ToggleMusic() {
    if (!musicToggle)
        return;
    VariablesGlobals::music = musicToggle->IsOn();
    if (audioDriver)
        audioDriver->ApplyMuteMixing();
    SaveLocally();
}

void SettingsMenu::ToggleSFX() {
    if (!SFXToggle)
        return;
    VariablesGlobals::sound = SFXToggle->IsOn();
    if (audioDriver)
        audioDriver->ApplyMuteMixing();
    SaveLocally();
}

void SettingsMenu::ChangeGraphis() {
    if (!graphicsSlider)
        return;
    // A position of 2.6 becomes 3. A broken reading becomes 0, which the label shows as "error".
    VariablesGlobals::graphics = WholeValue(graphicsSlider->Value());
    UpdateGraphisText();
    GraphicsSettings::UpdateAll();
    SaveLocally();
}

void SettingsMenu::ChangeFPS() {
    if (!FPSSlider)
        return;
    // Undoes the negation made in Start: position -2 is choice 2.
    VariablesGlobals::fps = -WholeValue(FPSSlider->Value());
    UpdateFPSText();
    GraphicsSettings::UpdateVSync();
    SaveLocally();
}

} // namespace dl
