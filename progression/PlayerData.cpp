#include "progression/PlayerData.h"

#include "progression/Variables.h"

namespace dl {

PlayerData::PlayerData(const Variables* /*variables*/) {
    using G = Variables::Globals;
    playerDataVersion = G::playerDataVersion;
    if (!G::saveID.empty())
        saveID = G::saveID;
    damageReduction = G::damageReduction;
    sideThrusters = G::sideThrusters;
    baseSpeed = G::baseSpeed;
    boosterFrequency = G::boosterFrequency;
    coinMult = G::coinMult;
    spacing = G::ObstSpacing;
    checkpointSpacing = G::checkpointSpacing;
    checkpointHeal = G::checkpointHeal;
    betterArmor = G::betterArmor;
    shieldCap = G::shieldCap;
    shipID = G::shipID;
    if (!G::shipList.empty())
        shipList = G::shipList;
    premiumCurrency = G::premiumCurrency;
    commonCurrency = G::commonCurrency;
    highscore = G::highscore;
    performance = G::performance;
    music = G::music;
    sound = G::sound;
    graphics = G::graphics;
    fps = G::fps;
    lastLocalSaveTimeBinary = G::lastLocalSaveTime.ToBinary();
    lastSharedTimeBinary = G::lastSharedTime.ToBinary();
}

PlayerData::PlayerData(std::int32_t playerDataVersion_, Timestamp lastCloudSyncTime,
                       std::optional<std::string> saveID_, std::int64_t premiumCurrency_,
                       std::int64_t commonCurrency_, std::int64_t highscore_,
                       std::int64_t performance_, std::int32_t damageReduction_,
                       std::int32_t sideThrusters_, std::int32_t baseSpeed_,
                       std::int32_t boosterFrequency_, std::int32_t coinMult_,
                       std::int32_t spacing_, std::int32_t checkpointSpacing_,
                       std::int32_t checkpointHeal_, std::int32_t betterArmor_,
                       std::int32_t shieldCap_, std::int32_t shipID_,
                       std::optional<std::vector<bool>> shipList_, bool music_, bool sound_)
    : playerDataVersion(playerDataVersion_), lastCloudSyncTimeBinary(lastCloudSyncTime.ToBinary()),
      saveID(std::move(saveID_)), premiumCurrency(premiumCurrency_),
      commonCurrency(commonCurrency_), highscore(highscore_), performance(performance_),
      damageReduction(damageReduction_), sideThrusters(sideThrusters_), baseSpeed(baseSpeed_),
      boosterFrequency(boosterFrequency_), coinMult(coinMult_), spacing(spacing_),
      checkpointSpacing(checkpointSpacing_), checkpointHeal(checkpointHeal_),
      betterArmor(betterArmor_), shieldCap(shieldCap_), shipID(shipID_),
      shipList(std::move(shipList_)), music(music_), sound(sound_) {}

} // namespace dl
