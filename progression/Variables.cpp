/*
 * Loads the player state at start-up, brings old records to the current version and passes save
 * requests on. Awake runs LoadData first and ApplyLoadedData second, because the run parameters
 * are computed from the loaded levels. The ship selection follows a frame later in a routine, and
 * shipSelectionPending_ covers the gap. The state itself is global, so most functions here also
 * work without an instance.
 */
#include "progression/Variables.h"

#include "core/GameSpeed.h"
#include "platform/Files.h"
#include "presentation/ThankYouMenu.h"
#include "progression/PlayerData.h"
#include "progression/SaveSystem.h"
#include "progression/ShipSelect.h"
#include "progression/ShopItemUpgrades.h"
#include "progression/Upgrades.h"

namespace dl {

void Variables::Reset() {
    variables.Reset();
    shipSelectionPending_ = false;
}

void Variables::Awake() {
    // Set before loading, because both the save made by a version upgrade and ApplyLoadedData look
    // the instance up through it.
    variables = this;
    LoadData();
    ApplyLoadedData();
}

void Variables::ApplyLoadedData() {
    Upgrades::BaseSpeed::ApplyLevel();
    GameSpeed::Globals::speed = GameSpeed::Globals::baseSpeed;
    Upgrades::SideSpeed::ApplyLevel();
    Upgrades::TokenSpawn::ApplyLevel();
    Upgrades::CKPSpacing::ApplyLevel();
    Upgrades::ShieldRegen::ApplyLevel();
    Upgrades::ShipHealth::ApplyLevel();
    Upgrades::ShipShield::ApplyLevel();
    // The hangar's selector settles the flown ship a frame later, once every component of the
    // scene has started.
    shipSelectionPending_ = true;
    if (Variables* v = variables.Get()) {
        // The routine is started only on an active, enabled component; otherwise the selection
        // stays pending.
        if (v->IsActiveAndEnabled())
            v->StartRoutine(v->InitLoadedData());
        if (dl::ShopItemUpgrades* row = v->ShopItemUpgrades.Get())
            row->UpdateAllItemsContent();
    }
}

Routine Variables::InitLoadedData() {
    co_await WaitFrames{1};
    shipSelectionPending_ = false;
    if (ShipSelect* select = Shipselect.Get())
        select->SelectShip(Globals::shipID);
}

void Variables::LoadData() {
    using G = Globals;
    if (auto record = SaveSystem::LoadData()) {
        record->CopyToState();
        // Checked after the copy, since the id comes from the record, and before the version
        // upgrade, whose save should already carry the new id.
        if (G::saveID.empty())
            G::saveID = files::NewGuid();
        if (G::playerDataVersion != currentPlayerDataVersion)
            PlayerDataOutdated();
        return;
    }
    // A new player. The version is still 0, so this is a full reset and a first save (without a
    // save id); in memory the player then counts as never saved locally.
    PlayerDataOutdated();
    G::lastLocalSaveTime = Timestamp::Never();
    if (G::saveID.empty())
        G::saveID = files::NewGuid();
}

void Variables::PlayerDataOutdated() {
    using G = Globals;
    const std::int32_t v = G::playerDataVersion;
    // Version 3 loses only highscore and performance. Versions 1 and 2 lose all the progress below
    // but get 2000 premium currency after the wallet is zeroed. Version 0, a new player, gets the
    // reset without the gift. Version 5 would keep everything and only be restamped.
    if (v <= 3) {
        G::highscore = 0;
        G::performance = 0;
        if (v != 3) {
            G::premiumCurrency = 0;
            G::commonCurrency = 0;
            G::damageReduction = G::sideThrusters = G::baseSpeed = G::boosterFrequency = 0;
            G::coinMult = G::ObstSpacing = G::checkpointSpacing = G::checkpointHeal = 0;
            G::betterArmor = G::shieldCap = G::shipID = 0;
            G::shipList = ResetShipList();
            G::music = true;
            G::sound = true;
            G::graphics = 3;
            G::fps = 0;
            if (v == 1 || v == 2) {
                ThankYouMenu::OpenMenu();
                G::premiumCurrency += 2000;
            }
        }
    }
    // Stamped before saving, so that the next load does not run the upgrade again.
    G::playerDataVersion = currentPlayerDataVersion;
    SaveData(true);
}

void Variables::SaveData(bool tryCloudSave) {
    SaveSystem::CancleCloudLoadData();
    SaveSystem::SaveData(variables.Get());
    // The hook is optional, and calling an empty std::function throws, so it is tested first.
    if (tryCloudSave && Hooks::tryAutoCloudSync)
        Hooks::tryAutoCloudSync();
}

bool Variables::FlushSaves() {
    return SaveSystem::Flush();
}

} // namespace dl
