#pragma once
// The account chooser: the screen an interactive sign-in waits on. It lists the accounts of
// this device in its slots, creates an account under the name typed into `nameText`, and hands
// the picked account (or the player's giving up) to the platform's account picker. It shows
// `chooserGO` exactly while a sign-in waits for a choice.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class Button;
class SceneObject;
class TextLabel;

class AccountChooser : public Component {
public:
    // --- configured in the scene ---
    Ref<SceneObject> chooserGO;                // the chooser panel
    std::vector<Ref<Button>> accountButtons;   // one per slot, in list order
    std::vector<Ref<TextLabel>> accountLabels; // the slot's account name
    Ref<TextLabel> nameText;                   // the name typed for a new account
    Ref<Button> createButton;
    Ref<Button> cancelButton;
    Ref<TextLabel> messageText; // why a name was refused; empty otherwise

    AccountChooser() { WantFrameUpdates(); }

    // Fills the slots from the picker's list; slots without an account are hidden.
    void Refresh();
    // Creates an account named `displayName` (or nameText's text) and lists it.
    void CreateAccount(std::string_view displayName);
    void CreateAccount();
    // Picks the account in `slot` for the waiting sign-in.
    void Pick(std::size_t slot);
    // Gives up the waiting sign-in.
    void Cancel();

protected:
    void Awake() override;
    void Update() override;

private:
    bool shown_ = false;
};

} // namespace dl
