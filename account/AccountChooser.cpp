/*
 * Puts a waiting sign-in's account choice on screen and sends the answer back. Update polls the
 * picker and, when the pending state changes, switches the panel, refilling the slots first if it
 * opens. The button listeners added in Awake lead to Pick, Cancel or CreateAccount. No account
 * list is kept here: Refresh and Pick both read the picker's current one.
 */
#include "account/AccountChooser.h"

#include "platform/AccountPicker.h"
#include "platform/Button.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"

namespace dl {

void AccountChooser::Awake() {
    for (std::size_t i = 0; i < accountButtons.size(); ++i)
        if (Button* b = accountButtons[i].Get())
            b->onClick.AddListener([this, i] { Pick(i); });
    if (Button* b = createButton.Get())
        b->onClick.AddListener([this] { CreateAccount(); });
    if (Button* b = cancelButton.Get())
        b->onClick.AddListener([this] { Cancel(); });
    // Matches the initial `shown_` of false; with no choice pending Update returns early and would
    // leave an active panel visible.
    if (SceneObject* panel = chooserGO.Get())
        panel->SetActive(false);
}

void AccountChooser::Update() {
    const AccountPicker* picker = AccountPicker::Current();
    const bool pending = picker && picker->ChoicePending();
    // Only a change passes, so the slots are not rebuilt on each frame.
    if (pending == shown_)
        return;
    shown_ = pending;
    if (pending) {
        if (TextLabel* m = messageText.Get())
            m->SetText("");
        Refresh();
    }
    if (SceneObject* panel = chooserGO.Get())
        panel->SetActive(pending);
}

void AccountChooser::Refresh() {
    const AccountPicker* picker = AccountPicker::Current();
    const auto accounts = picker ? picker->Accounts() : std::vector<PickerAccount>{};
    for (std::size_t i = 0; i < accountButtons.size(); ++i) {
        // With 2 accounts and 4 slots, slots 0 and 1 show and 2 and 3 hide; accounts beyond the
        // last slot are not listed.
        const bool used = i < accounts.size();
        if (Button* b = accountButtons[i].Get())
            b->Owner().SetActive(used);
        if (i < accountLabels.size())
            if (TextLabel* l = accountLabels[i].Get())
                l->SetText(used ? accounts[i].displayName : "");
    }
}

void AccountChooser::CreateAccount() {
    const std::string typed = nameText.Get() ? nameText->Text() : std::string();
    CreateAccount(typed);
}

void AccountChooser::CreateAccount(std::string_view displayName) {
    AccountPicker* picker = AccountPicker::Current();
    if (!picker)
        return;
    std::string error;
    const bool created = picker->CreateAccount(displayName, &error).has_value();
    if (TextLabel* m = messageText.Get())
        m->SetText(created ? "" : error);
    // A refused name stays in the field, so the player can correct it.
    if (created) {
        if (TextLabel* n = nameText.Get())
            n->SetText("");
        Refresh();
    }
}

void AccountChooser::Pick(std::size_t slot) {
    AccountPicker* picker = AccountPicker::Current();
    if (!picker)
        return;
    const auto accounts = picker->Accounts();
    // Guards against a slot beyond the list as it is now.
    if (slot < accounts.size())
        picker->Choose(accounts[slot].id);
}

void AccountChooser::Cancel() {
    if (AccountPicker* picker = AccountPicker::Current())
        picker->CancelChoice();
}

} // namespace dl
