#pragma once
// What the screen builders share while the main scene is put together: the runtime, the run's
// objects, the interface root with its safe area, the menu state machine, the display driver,
// the event system, the screen switcher and the interface sounds.
#include <string>
#include <string_view>
#include <vector>

#include "platform/AudioClip.h"
#include "scene/RunScene.h"
#include "scene/UiKit.h"

namespace dl {

class AdsInitializer;
class Button;
class EventSystem;
class LoginHandler;
class ScreenRect;
class SoundSource;
class UIDriver;

namespace scene {

class BuildSettings;
class ScreenSwitcher;

struct SceneContext {
    explicit SceneContext(Runtime& runtime) : rt(runtime) {}

    Runtime& rt;
    RunScene run;
    SceneObject* canvas = nullptr; // the interface root
    ScreenRect* canvasRect = nullptr;
    ScreenRect* center = nullptr; // the safe area: every screen hangs from it
    UIDriver* ui = nullptr;
    EventSystem* events = nullptr;
    ScreenSwitcher* switcher = nullptr;
    SoundSource* uiAudio = nullptr;
    BuildSettings* settings = nullptr;
    AdsInitializer* ads = nullptr; // told of the ad button by the dead menu
    LoginHandler* login = nullptr; // configured by the account screen
    AudioClipRef buttonSound = MakeAudioClip("Button", 0.1f);
    AudioClipRef buySound = MakeAudioClip("Buy", 0.6f);
    AudioClipRef upgradeSound = MakeAudioClip("Upgrade", 0.6f);
    AudioClipRef scrollClick = MakeAudioClip("ScrollClick", 0.05f);

    // A screen: a rectangle filling the safe area, shown while the menu is in one of `states`.
    SceneObject& Screen(std::string name, std::vector<std::string> states);
    // A button that fires a menu trigger through the display driver (ignored while the menu
    // is changing screens).
    Button& TriggerButton(SceneObject& parent, std::string name, std::string_view caption,
                          const Place& place, std::string_view trigger, float fontSize = 56);
};

} // namespace scene
} // namespace dl
