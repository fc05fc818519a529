#pragma once
// The older name of ResetAll, with the headers this file used to bring in, for the suites that
// still count on them. New tests include common/ResetAll.h and what they use.
#include "common/ResetAll.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/MoveObstacles.h"
#include "core/ShipGlobals.h"
#include "core/UIDriverGlobals.h"
#include "core/UpdateManager.h"
#include "platform/Ads.h"
#include "platform/ShareSheet.h"
#include "presentation/GraphicsSettings.h"
#include "presentation/NumberFormat.h"
#include "presentation/ThankYouMenu.h"
#include "progression/SaveSystem.h"
#include "progression/Upgrades.h"
#include "progression/Variables.h"

namespace dl::testing {

inline void ResetGlobals() {
    ResetAll();
    // The service pointers are the platform's, below the registry: tests that install one
    // take it back here.
    Ads::SetCurrent(nullptr);
    ShareSheet::SetCurrent(nullptr);
}

} // namespace dl::testing
