// The player state's cloud routines: the store's operations behind the sign-in test, and the
// adoption of a downloaded record.
#include "account/CloudSaveSignIn.h"
#include "platform/Log.h"
#include "progression/SaveSystem.h"
#include "progression/Variables.h"

namespace dl {

Routine Variables::CloudSave() {
    if (!CloudSaveSignIn::userID) {
        Log("Saving Blocked");
        co_return;
    }
    co_await SaveSystem::CloudSaveData();
    Log("Saving Done");
}

Routine Variables::CloudLoad() {
    if (!CloudSaveSignIn::userID) {
        Log("Loading Blocked");
        co_return;
    }
    co_await SaveSystem::CloudLoadData();
    if (SaveSystem::lastCloudLoadOK) {
        if (Globals::playerDataVersion != currentPlayerDataVersion)
            PlayerDataOutdated();
        ApplyLoadedData();
        SaveData(false);
        // An absent cloud id differs from every id, ours included.
        if (Globals::cloudSaveID.empty() || Globals::cloudSaveID != Globals::saveID)
            co_await SaveSystem::CloudSetSaveID();
    }
    Log("Loading Done");
}

Routine Variables::CloudLoadSignature() {
    if (!CloudSaveSignIn::userID) {
        Log("Loading Blocked");
        co_return;
    }
    co_await SaveSystem::CloudLoadLastSyncSignature();
    Log("Loading Done");
}

} // namespace dl
