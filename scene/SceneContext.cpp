/*
 * Builds the two pieces the screen builders share: a screen under the safe area, handed to the
 * switcher, and a button whose click sends a trigger to the display driver. `center` and
 * `switcher` must be set before the first screen is built.
 */
#include "scene/SceneContext.h"

#include <utility>

#include "platform/Button.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "presentation/UIDriver.h"
#include "scene/ScreenSwitcher.h"

namespace dl::scene {

SceneObject& SceneContext::Screen(std::string name, std::vector<std::string> states) {
    SceneObject& screen = rt.CreateObject(std::move(name), &center->Owner());
    Stretch(screen);
    screen.SetActive(false); // the switcher shows it in its states
    switcher->AddScreen(screen, std::move(states));
    return screen;
}

Button& SceneContext::TriggerButton(SceneObject& parent, std::string name, std::string_view caption,
                                    const Place& place, std::string_view trigger, float fontSize) {
    // The click holds its own driver reference and its own copy of the trigger text, so it needs
    // neither this context nor the caller's string_view later.
    Ref<UIDriver> driver(ui);
    return MakeButton(
        parent, std::move(name), caption, place,
        [driver, t = std::string(trigger)] {
            if (UIDriver* d = driver.Get())
                d->SetTrigger(t);
        },
        fontSize);
}

} // namespace dl::scene
