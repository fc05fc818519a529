#pragma once
// The player state: every field of progress, process-wide, and the component that loads it at
// start-up. Other components read and write Variables::Globals directly and call SaveData after
// a change worth keeping.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/GlobalsRegistry.h"
#include "core/SaveRequest.h"
#include "core/VariablesGlobals.h"
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Routine.h"

namespace dl {

class ShipSelect;
class ShopItemUpgrades;

class Variables : public Component {
public:
    // The save record format this build writes; every load ends at this version.
    static constexpr std::int32_t currentPlayerDataVersion = 4;

    using Globals = VariablesGlobals;

    // The list a new player (and every full reset) starts with: the starter ship owned.
    [[nodiscard]] static std::vector<bool> ResetShipList() { return {true, false, false, false}; }

    // --- configured in the scene ---
    Ref<ShipSelect> Shipselect;
    Ref<dl::ShopItemUpgrades> ShopItemUpgrades; // any one row; refreshing it refreshes all

    // The single instance, set at its creation.
    static inline Ref<Variables> variables;

    // Pushes the loaded levels into the run parameters and starts the deferred ship selection.
    static void ApplyLoadedData();
    // The deferred ship selection started by ApplyLoadedData: waits a frame, then has the
    // hangar's selector select the saved ship.
    Routine InitLoadedData();
    // The start-up load of the save file into Globals (a missing or unreadable file makes a
    // new player).
    static void LoadData();
    // Brings Globals from an older (or newer) record version to the current one, then saves.
    static void PlayerDataOutdated();
    // The save request: hands the local file to the background writer, then, if asked, starts
    // a cloud sync without waiting for either.
    static void SaveData(bool tryCloudSave);
    // Waits until the requested saves are on disk (or failed); true when the newest one landed.
    static bool FlushSaves();

    // The cloud routines (implemented with the account code). Each does nothing but log
    // "Saving Blocked" / "Loading Blocked" while nobody is signed in.
    // Upload (SaveSystem::CloudSaveData).
    static Routine CloudSave();
    // Download, then adopt: version upgrade when needed, apply, save locally, and write this
    // installation's save id into the cloud record when it names another.
    static Routine CloudLoad();
    // Signature read (SaveSystem::CloudLoadLastSyncSignature).
    static Routine CloudLoadSignature();

    // Seams for parts that are not in this folder. Each is optional; unset, the step is skipped.
    struct Hooks {
        // The account controller's automatic cloud sync (LoginHandler::TryAutoCloudSync),
        // installed by the account code.
        static inline std::function<void()> tryAutoCloudSync;
        static void Reset() { tryAutoCloudSync = {}; }
        static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);
    };

    // True from ApplyLoadedData until the deferred ship selection has run (it needs the
    // component in a running scene).
    [[nodiscard]] static bool ShipSelectionPending() { return shipSelectionPending_; }

    // Back to the process-start state: no instance, no pending ship selection. For tests.
    static void Reset();

protected:
    void Awake() override;

private:
    static inline bool shipSelectionPending_ = false;
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);
    // The answer to the run's and the settings' save requests (core/SaveRequest.h).
    static inline const bool saveRequestInstalled_ = SaveRequest::Install(&SaveData, &FlushSaves);
};

} // namespace dl
