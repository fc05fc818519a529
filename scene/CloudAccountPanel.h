#pragma once
// The cloud account screen's controller: while a sign-in waits for an e-mail and a password
// (PasswordSignIn), it shows the panel and moves the menu there from the account screen; SIGN
// IN and CREATE ACCOUNT hand the fields to the service, CANCEL gives the sign-in up, and the
// message line says what the service is doing or why it refused. Leaving the screen any other
// way (the back key) gives the sign-in up too. The password is wiped as the panel closes.
#include <string>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class Button;
class SceneObject;
class TextLabel;
class UIDriver;

namespace scene {

class CloudKeyboard;
class ScreenSwitcher;

class CloudAccountPanel : public Component {
public:
    // --- configured in the scene ---
    Ref<SceneObject> panelGO; // shown while a sign-in waits
    Ref<CloudKeyboard> keyboard;
    Ref<TextLabel> messageText;
    Ref<Button> signInButton;
    Ref<Button> createButton;
    Ref<Button> cancelButton;
    Ref<ScreenSwitcher> screens;
    Ref<UIDriver> uiDriver;

    CloudAccountPanel() { WantFrameUpdates(); }

    void SignIn();
    void CreateAccount();
    void Cancel();

protected:
    void Awake() override;
    void Update() override;

private:
    void FollowMenu(bool pending);
    void Say(const std::string& text);

    bool shown_ = false;
    bool inScreen_ = false;
    std::string note_; // a refusal of the screen's own (an empty field); the service's otherwise
};

} // namespace scene
} // namespace dl
