#pragma once
// On the account menu's object: does for the object's enabling and disabling what the menu's
// open and close events do (fill the save panels; clear the sync mark and hide the user id).
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class LoginHandler;

class LoginMenuRepeater : public Component {
public:
    Ref<LoginHandler> loginHandler; // configured in the scene

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace dl
