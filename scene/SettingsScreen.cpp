// The settings screen: music and sound switches, graphics quality and frame-rate sliders.
#include <memory>
#include <string>

#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/SceneObject.h"
#include "platform/Slider.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "presentation/AudioDriver.h"
#include "presentation/SettingsMenu.h"
#include "presentation/ToggleAnimationTrigger.h"
#include "scene/SceneContext.h"
#include "scene/Screens.h"

namespace dl::scene {

namespace N = MenuNames;

namespace {

// A toggle's own machine: its knob slides over while "Is On" holds.
std::shared_ptr<const StateMachineGraph> ToggleGraph() {
    // Built on the first call and then shared: both switches run on this one read-only graph,
    // while each has a StateMachine of its own.
    static const auto graph = [] {
        auto g = std::make_shared<StateMachineGraph>();
        const std::string isOn(N::IsOn);
        g->bools = {{isOn, false}};
        StateMachineGraph::Layer layer{"Base", "Off", {"Off", "On"}, {}};
        // The two transitions test opposite values of the same bool, so at most one can apply at a
        // time. With the bool turned true in "Off", the first leads to "On"; turned false again,
        // the second leads back.
        layer.transitions.push_back({"Off", "On", "", {{isOn, true}}, 0.15f});
        layer.transitions.push_back({"On", "Off", "", {{isOn, false}}, 0.15f});
        g->layers.push_back(std::move(layer));
        return std::shared_ptr<const StateMachineGraph>(g);
    }();
    return graph;
}

// Caption and toggle take the same y, one measured from the left edge and one from the right, so
// they form one row. The caption object's name derives from the toggle's: "MusicToggle" gives
// "MusicToggleCaption".
Toggle& Switch(SceneObject& parent, const char* caption, const char* name, float y) {
    Label(parent, std::string(name) + "Caption", caption, TopLeft(120, y, 600, 120), 60);
    Toggle& toggle = MakeToggle(parent, name, TopRight(120, y, 240, 120));
    auto& machine = toggle.Owner().AddComponent<StateMachine>(ToggleGraph());
    // The knob must still slide when game time is slowed or stopped.
    machine.useUnscaledTime = true;
    toggle.Owner().AddComponent<ToggleAnimationTrigger>();
    return toggle;
}

} // namespace

SettingsScreen BuildSettingsScreen(SceneContext& ctx) {
    SettingsScreen s;
    // The screen comes back inactive; the switcher activates it once the menu enters, or is
    // changing to, the settings state.
    s.root = &ctx.Screen("SettingsScreen", {std::string(N::SettingsMenuState)});
    SceneObject& root = *s.root;
    Label(root, "Title", "SETTINGS", Top(0, 200, 1000, 140), 100, palette::kAccent);
    s.menu = &root.AddComponent<SettingsMenu>();
    SettingsMenu& menu = *s.menu;
    menu.audioDriver = ctx.run.audio;

    s.music = &Switch(root, "MUSIC", "MusicToggle", 450);
    s.sound = &Switch(root, "SOUND EFFECTS", "SFXToggle", 650);
    Label(root, "GraphicsCaption", "GRAPHICS", TopLeft(120, 880, 600, 100), 60);
    s.graphicsText =
        &Label(root, "CurrentGraphicsText", "", TopRight(120, 880, 500, 100), 56, palette::kAccent);
    s.graphics = &MakeSlider(root, "GraphicsSlider", Top(0, 1000, 1200, 100), 1, 3, true);
    Label(root, "FPSCaption", "FRAME RATE", TopLeft(120, 1200, 600, 100), 60);
    s.fpsText =
        &Label(root, "CurrentFPSText", "", TopRight(120, 1200, 560, 100), 48, palette::kAccent);
    // The minimum follows the display's rates; the screen sets it when it starts.
    s.fps = &MakeSlider(root, "FPSSlider", Top(0, 1320, 1200, 100), 0, 0, true);
    // Back only fires a menu trigger. The switcher hides this screen when the state changes, so
    // nothing here deactivates it.
    s.back = &ctx.TriggerButton(root, "BackButton", "BACK", Bottom(0, 40, 600, 150), N::Back);
    // The switcher has the driver select the default control when the shown state changes, so key
    // and gamepad navigation starts on the music switch.
    MarkDefault(s.music->Owner());

    // The listeners below drop the new value and call the menu without arguments, so these fields
    // are its link to the controls and the labels beside them.
    menu.musicToggle = s.music;
    menu.SFXToggle = s.sound;
    menu.graphicsSlider = s.graphics;
    menu.currentGrapgicsText = s.graphicsText;
    menu.FPSSlider = s.fps;
    menu.currentFPSText = s.fpsText;
    // The listeners capture this reference by value, since `s` is a local that ends with the
    // builder. Each checks it on every change and does nothing once the menu component is gone.
    Ref<SettingsMenu> ref(s.menu);
    s.music->onValueChanged.AddListener([ref](bool) {
        if (SettingsMenu* m = ref.Get())
            m->ToggleMusic();
    });
    s.sound->onValueChanged.AddListener([ref](bool) {
        if (SettingsMenu* m = ref.Get())
            m->ToggleSFX();
    });
    s.graphics->onValueChanged.AddListener([ref](float) {
        if (SettingsMenu* m = ref.Get())
            m->ChangeGraphis();
    });
    s.fps->onValueChanged.AddListener([ref](float) {
        if (SettingsMenu* m = ref.Get())
            m->ChangeFPS();
    });
    return s;
}

} // namespace dl::scene
