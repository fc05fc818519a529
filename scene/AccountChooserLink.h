#pragma once
// Keeps the menu in step with the account chooser: when a sign-in starts waiting for a choice
// while the account screen shows, the menu moves to the chooser's state; when the choice is
// made it moves back. Leaving the chooser's state any other way (the back key) gives up the
// waiting sign-in, so no sign-in is left waiting behind a closed chooser.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class UIDriver;

namespace scene {

class ScreenSwitcher;

class AccountChooserLink : public Component {
public:
    // --- configured in the scene ---
    Ref<ScreenSwitcher> screens;
    Ref<UIDriver> uiDriver;

    AccountChooserLink() { WantFrameUpdates(); }

protected:
    void Update() override;

private:
    bool inChooser_ = false;
};

} // namespace scene
} // namespace dl
