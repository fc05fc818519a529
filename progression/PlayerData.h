#pragma once
// The save record: the snapshot of the player state that goes to the local file and to the
// cloud. Its public fields, in this order and under these names, are the members of both
// encodings, so neither may be reordered or renamed without breaking every stored save.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "progression/Timestamp.h"

namespace dl {

class Variables;

class PlayerData {
public:
    // The members' names, in declaration order: the keys of both encodings.
    static constexpr std::array<std::string_view, 25> kMemberNames{"playerDataVersion",
                                                                   "lastCloudSyncTimeBinary",
                                                                   "lastLocalSaveTimeBinary",
                                                                   "saveID",
                                                                   "premiumCurrency",
                                                                   "commonCurrency",
                                                                   "highscore",
                                                                   "performance",
                                                                   "damageReduction",
                                                                   "sideThrusters",
                                                                   "baseSpeed",
                                                                   "boosterFrequency",
                                                                   "coinMult",
                                                                   "spacing",
                                                                   "checkpointSpacing",
                                                                   "checkpointHeal",
                                                                   "betterArmor",
                                                                   "shieldCap",
                                                                   "shipID",
                                                                   "shipList",
                                                                   "music",
                                                                   "sound",
                                                                   "graphics",
                                                                   "fps",
                                                                   "lastSharedTimeBinary"};

    std::int32_t playerDataVersion = 0;
    std::int64_t lastCloudSyncTimeBinary = 0;
    std::int64_t lastLocalSaveTimeBinary = 0;
    std::optional<std::string> saveID;
    std::int64_t premiumCurrency = 0;
    std::int64_t commonCurrency = 0;
    std::int64_t highscore = 0;
    std::int64_t performance = 0;
    std::int32_t damageReduction = 0;
    std::int32_t sideThrusters = 0;
    std::int32_t baseSpeed = 0;
    std::int32_t boosterFrequency = 0;
    std::int32_t coinMult = 0;
    std::int32_t spacing = 0;
    std::int32_t checkpointSpacing = 0;
    std::int32_t checkpointHeal = 0;
    std::int32_t betterArmor = 0;
    std::int32_t shieldCap = 0;
    std::int32_t shipID = 0;
    std::optional<std::vector<bool>> shipList;
    bool music = false;
    bool sound = false;
    std::int32_t graphics = 0;
    std::int32_t fps = 0;
    std::int64_t lastSharedTimeBinary = 0;

    // Every member zero, false or absent: what a reader starts from.
    PlayerData() = default;

    // The local save: a snapshot of Variables::Globals. The component is accepted for the
    // callers' sake and not read. Never carries a cloud time (lastCloudSyncTimeBinary stays 0);
    // an empty save id or ship list in the state is stored as absent.
    explicit PlayerData(const Variables* variables);

    // The cloud upload, member by member. Leaves lastLocalSaveTimeBinary, graphics, fps and
    // lastSharedTimeBinary at 0: the cloud carries neither device settings nor local times.
    PlayerData(std::int32_t playerDataVersion, Timestamp lastCloudSyncTime,
               std::optional<std::string> saveID, std::int64_t premiumCurrency,
               std::int64_t commonCurrency, std::int64_t highscore, std::int64_t performance,
               std::int32_t damageReduction, std::int32_t sideThrusters, std::int32_t baseSpeed,
               std::int32_t boosterFrequency, std::int32_t coinMult, std::int32_t spacing,
               std::int32_t checkpointSpacing, std::int32_t checkpointHeal,
               std::int32_t betterArmor, std::int32_t shieldCap, std::int32_t shipID,
               std::optional<std::vector<bool>> shipList, bool music, bool sound);

    friend bool operator==(const PlayerData&, const PlayerData&) = default;
};

} // namespace dl
