/*
 * Passes the object's enabling and disabling on to the login handler, and does nothing when the
 * reference yields no handler.
 */
#include "account/LoginMenuRepeater.h"

#include "account/LoginHandler.h"

namespace dl {

void LoginMenuRepeater::OnEnable() {
    if (LoginHandler* handler = loginHandler.Get())
        handler->UpdateSavesInfo();
}

void LoginMenuRepeater::OnDisable() {
    if (LoginHandler* handler = loginHandler.Get()) {
        handler->SetSyncingState(LoginHandler::CloudSycingSate::None);
        handler->ShowUserID(true);
    }
}

} // namespace dl
