#include "scene/ScreenSwitcher.h"

#include <algorithm>

#include "platform/EventSystem.h"
#include "platform/SceneObject.h"
#include "platform/StateMachine.h"
#include "presentation/UIDriver.h"

namespace dl::scene {

ScreenSwitcher::ScreenSwitcher() {
    WantFrameUpdates();
}

void ScreenSwitcher::AddScreen(SceneObject& screen, std::vector<std::string> states) {
    screens_.push_back({screen, std::move(states)});
    applied_.clear(); // the new screen takes its place with the next pass
}

std::string_view ScreenSwitcher::ShownState() const {
    const StateMachine* machine = menu.Get();
    if (!machine)
        return {};
    return machine->IsInTransition(0) ? machine->NextStateName(0) : machine->CurrentStateName(0);
}

void ScreenSwitcher::Apply() {
    const std::string_view state = ShownState();
    if (state == applied_)
        return;
    applied_ = state;
    const std::string shown = applied_; // the hooks below may add screens and clear applied_
    // Hide first, then show: a screen listed under both states never blinks off.
    for (const Entry& e : screens_) {
        SceneObject* screen = e.screen.Get();
        const bool on = std::find(e.states.begin(), e.states.end(), shown) != e.states.end();
        if (screen && !on)
            screen->SetActive(false);
    }
    for (const Entry& e : screens_) {
        SceneObject* screen = e.screen.Get();
        const bool on = std::find(e.states.begin(), e.states.end(), shown) != e.states.end();
        if (screen && on)
            screen->SetActive(true);
    }
    if (UIDriver* driver = uiDriver.Get())
        driver->SelectDefaultButton();
}

void ScreenSwitcher::Start() {
    Apply();
}

void ScreenSwitcher::Update() {
    Apply();
    // A screen's content can change under the selection (signing in hides the sign-in
    // button): key and gamepad navigation starts again from the screen's marked control.
    UIDriver* driver = uiDriver.Get();
    EventSystem* events = driver ? driver->eventSystem.Get() : nullptr;
    SceneObject* selected = events ? events->Selected() : nullptr;
    if (selected && !selected->ActiveInHierarchy() && selected != lost_.Get()) {
        lost_ = selected;
        driver->SelectDefaultButton();
    }
}

} // namespace dl::scene
