/*
 * Compares the menu state on show with the picker's pending choice once per frame, and fires a
 * menu trigger or cancels the choice when they disagree.
 */
#include "scene/AccountChooserLink.h"

#include "core/MenuNames.h"
#include "platform/AccountPicker.h"
#include "platform/Log.h"
#include "presentation/UIDriver.h"
#include "scene/ScreenSwitcher.h"

namespace dl::scene {

namespace N = MenuNames;

void AccountChooserLink::Update() {
    const ScreenSwitcher* switcher = screens.Get();
    UIDriver* driver = uiDriver.Get();
    AccountPicker* picker = AccountPicker::Current();
    if (!switcher || !driver || !picker)
        return;
    const std::string_view shown = switcher->ShownState();
    const bool pending = picker->ChoicePending();
    if (shown == N::AccountChooserState) {
        inChooser_ = true;
        // Repeated each frame until the shown state changes.
        if (!pending)
            driver->SetTrigger(N::AccountChooserClose);
        return;
    }
    if (inChooser_) {
        // Cleared first, so leaving the chooser is handled once. With nothing pending, the choice
        // was already settled and there is nothing to cancel.
        inChooser_ = false;
        if (pending) {
            Log("AccountChooser: closed without a choice; the sign-in is given up");
            picker->CancelChoice();
        }
        return;
    }
    if (pending && shown == N::AccountMenuState)
        driver->SetTrigger(N::AccountChooserOpen);
}

} // namespace dl::scene
