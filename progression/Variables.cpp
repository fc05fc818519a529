#include "progression/Variables.h"

namespace dl {

void Variables::Globals::Reset() {
    playerDataVersion = 0;
    lastCloudSyncTime = {};
    cloudSaveID.clear();
    cloudCommonCurrency = 0;
    cloudPremiumCurrency = 0;
    lastLocalSaveTime = {};
    saveID.clear();
    damageReduction = sideThrusters = baseSpeed = boosterFrequency = coinMult = ObstSpacing = 0;
    checkpointSpacing = checkpointHeal = betterArmor = shieldCap = shipID = 0;
    shipList.clear();
    commonCurrency = premiumCurrency = highscore = performance = 0;
    music = sound = false;
    graphics = fps = 0;
    lastSharedTime = {};
}

} // namespace dl
