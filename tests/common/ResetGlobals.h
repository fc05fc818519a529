#pragma once
// Puts every process-wide group back to its process-start values, so each test starts from a
// clean process whatever ran before it. Add a group here when you add one to the game.
#include "account/CloudSaveSignIn.h"
#include "account/DeviceCulture.h"
#include "account/LoginHandler.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/MoveObstacles.h"
#include "core/ShipGlobals.h"
#include "core/UIDriverGlobals.h"
#include "core/UpdateManager.h"
#include "presentation/GraphicsSettings.h"
#include "presentation/NumberFormat.h"
#include "presentation/ThankYouMenu.h"
#include "progression/SaveSystem.h"
#include "progression/Upgrades.h"
#include "progression/Variables.h"

namespace dl::testing {

inline void ResetGlobals() {
    UpdateManager::Reset();
    GameFlow::Globals::Reset();
    GameSpeed::Globals::Reset();
    MoveObstacles::ClearRegistry();
    ShipGlobals::Reset();
    ScoreGlobals::Reset();
    UIDriverGlobals::Reset();
    NumberFormat::Reset();
    GraphicsSettings::Reset();
    ThankYouMenu::Reset();
    Variables::Globals::Reset();
    Variables::Hooks::Reset();
    Variables::variables.Reset();
    SaveSystem::Reset();
    SaveSystem::ResetCloud();
    CloudSaveSignIn::Reset();
    LoginHandler::Reset();
    DeviceCulture::Override("");
    Upgrades::Reset();
}

} // namespace dl::testing
