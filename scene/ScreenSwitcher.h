#pragma once
// Shows the screens of the menu state machine's current state and hides the rest: a screen
// is active exactly while layer 0 is in one of its states (or changing to one). When the shown
// set changes, the display driver selects the new screen's default button for key and gamepad
// navigation, and again when the selected control is hidden under it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class SceneObject;
class StateMachine;
class UIDriver;

namespace scene {

class ScreenSwitcher : public Component {
public:
    ScreenSwitcher();

    Ref<StateMachine> menu;
    Ref<UIDriver> uiDriver;

    // `screen` shows in each of `states` (states of layer 0).
    void AddScreen(SceneObject& screen, std::vector<std::string> states);
    // The state whose screens show: where a running transition goes, else the current one.
    [[nodiscard]] std::string_view ShownState() const;
    // Brings the screens in line with the state at once (also done every frame).
    void Apply();

protected:
    void Start() override;
    void Update() override;

private:
    struct Entry {
        Ref<SceneObject> screen;
        std::vector<std::string> states;
    };
    std::vector<Entry> screens_;
    std::string applied_;
    Ref<SceneObject> lost_; // the hidden selection last given up
};

} // namespace scene
} // namespace dl
