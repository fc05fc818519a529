/*
 * Runs the password sign-in screen by polling. Update compares the service's pending choice with
 * shown_ to catch the frame where a sign-in starts or ends, and FollowMenu then brings the menu
 * into step. The button handlers only pass requests to the service; their outcome shows up in a
 * later Update. The message line prefers note_, then the busy text, then the service's last error.
 */
#include "scene/CloudAccountPanel.h"

#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/Log.h"
#include "platform/PasswordSignIn.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "presentation/UIDriver.h"
#include "scene/CloudKeyboard.h"
#include "scene/ScreenSwitcher.h"

namespace dl::scene {

namespace N = MenuNames;
using Field = CloudKeyboard::Field;

void CloudAccountPanel::Awake() {
    if (Button* b = signInButton.Get())
        b->onClick.AddListener([this] { SignIn(); });
    if (Button* b = createButton.Get())
        b->onClick.AddListener([this] { CreateAccount(); });
    if (Button* b = cancelButton.Get())
        b->onClick.AddListener([this] { Cancel(); });
    // This matches shown_, which starts false. Update touches the panel only on a change, so it
    // would not hide a panel left active here.
    if (SceneObject* panel = panelGO.Get())
        panel->SetActive(false);
}

void CloudAccountPanel::Update() {
    PasswordSignIn* service = PasswordSignIn::Current();
    const bool pending = service && service->ChoicePending();
    if (pending != shown_) {
        shown_ = pending;
        note_.clear();
        if (CloudKeyboard* k = keyboard.Get()) {
            k->Clear(); // nothing typed for one sign-in is left for the next
            k->Focus(Field::Email);
        }
        if (SceneObject* panel = panelGO.Get())
            panel->SetActive(pending);
    }
    // This comes before the early return because the menu must also be moved away once nothing is
    // pending.
    FollowMenu(pending);
    if (!pending)
        return;
    // `pending` can be true only with a service, so the pointer needs no further check.
    const bool busy = service->Busy();
    for (Button* b : {signInButton.Get(), createButton.Get()})
        if (b)
            b->interactable = !busy;
    if (!note_.empty())
        Say(note_);
    else if (busy)
        Say("SIGNING IN...");
    else
        Say(service->LastError());
}

void CloudAccountPanel::FollowMenu(bool pending) {
    const ScreenSwitcher* switcher = screens.Get();
    UIDriver* driver = uiDriver.Get();
    if (!switcher || !driver)
        return;
    const std::string_view shown = switcher->ShownState();
    // The close trigger is set again on each update until the switcher reports another state.
    if (shown == N::CloudAccountState) {
        inScreen_ = true;
        if (!pending)
            driver->SetTrigger(N::CloudAccountClose);
        return;
    }
    // The menu was in this screen at the last look and has now left it. With the choice still
    // pending, the player backed out.
    if (inScreen_) {
        inScreen_ = false;
        if (pending) {
            Log("CloudAccount: closed without signing in; the sign-in is given up");
            Cancel();
        }
        return;
    }
    if (pending && shown == N::AccountMenuState)
        driver->SetTrigger(N::CloudAccountOpen);
}

void CloudAccountPanel::Say(const std::string& text) {
    // Update calls this every frame, so the label is written only when its text differs.
    if (TextLabel* m = messageText.Get(); m && m->Text() != text)
        m->SetText(text);
}

void CloudAccountPanel::SignIn() {
    PasswordSignIn* service = PasswordSignIn::Current();
    const CloudKeyboard* k = keyboard.Get();
    if (!service || !k || service->Busy())
        return;
    if (k->Text(Field::Email).empty() || k->Text(Field::Password).empty()) {
        note_ = "type your e-mail and password";
        return;
    }
    note_.clear();
    service->SignInWithPassword(k->Text(Field::Email), k->Text(Field::Password));
}

void CloudAccountPanel::CreateAccount() {
    PasswordSignIn* service = PasswordSignIn::Current();
    const CloudKeyboard* k = keyboard.Get();
    if (!service || !k || service->Busy())
        return;
    std::string name = k->Text(Field::Name);
    // Trailing spaces are dropped first, so a name of spaces alone counts as empty; leading ones
    // stay.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty()) {
        note_ = "type a name for the new account";
        return;
    }
    if (k->Text(Field::Email).empty() || k->Text(Field::Password).empty()) {
        note_ = "type your e-mail and password";
        return;
    }
    note_.clear();
    service->SignUp(name, k->Text(Field::Email), k->Text(Field::Password));
}

// The panel is not hidden here; Update does that once the service reports no pending choice.
void CloudAccountPanel::Cancel() {
    if (PasswordSignIn* service = PasswordSignIn::Current())
        service->Cancel();
}

} // namespace dl::scene
