#pragma once
// The player state, process-wide (Variables::Globals): every field of progress and the
// player's settings. Declared here, below the run, the display and the shops, so each of them
// reads and writes it by its own name; loading and saving it is progression/Variables.
#include <cstdint>
#include <string>
#include <vector>

#include "core/GlobalsRegistry.h"
#include "core/Timestamp.h"

namespace dl {

// Variables::Globals' values, initialised to their process-start values (zero, false, empty,
// never).
struct VariablesValues {
    std::int32_t playerDataVersion = 0;
    Timestamp lastCloudSyncTime{};
    std::string cloudSaveID;
    std::int64_t cloudCommonCurrency = 0;
    std::int64_t cloudPremiumCurrency = 0;
    Timestamp lastLocalSaveTime{};
    std::string saveID; // empty: none yet
    std::int32_t damageReduction = 0;
    std::int32_t sideThrusters = 0;
    std::int32_t baseSpeed = 0;
    std::int32_t boosterFrequency = 0;
    std::int32_t coinMult = 0;
    std::int32_t ObstSpacing = 0;
    std::int32_t checkpointSpacing = 0;
    std::int32_t checkpointHeal = 0;
    std::int32_t betterArmor = 0;
    std::int32_t shieldCap = 0;
    std::int32_t shipID = 0;
    std::vector<bool> shipList; // owned flag per ship id
    std::int64_t commonCurrency = 0;
    std::int64_t premiumCurrency = 0;
    std::int64_t highscore = 0;
    std::int64_t performance = 0;
    bool music = false;
    bool sound = false;
    std::int32_t graphics = 0;
    std::int32_t fps = 0;
    Timestamp lastSharedTime{};
};

struct VariablesGlobals {
    static inline const VariablesValues
        kDefaults{}; // not constexpr: clang 14 has no constexpr std::string
    static inline VariablesValues values = kDefaults;
    static inline std::int32_t& playerDataVersion = values.playerDataVersion;
    static inline Timestamp& lastCloudSyncTime = values.lastCloudSyncTime;
    static inline std::string& cloudSaveID = values.cloudSaveID;
    static inline std::int64_t& cloudCommonCurrency = values.cloudCommonCurrency;
    static inline std::int64_t& cloudPremiumCurrency = values.cloudPremiumCurrency;
    static inline Timestamp& lastLocalSaveTime = values.lastLocalSaveTime;
    static inline std::string& saveID = values.saveID;
    static inline std::int32_t& damageReduction = values.damageReduction;
    static inline std::int32_t& sideThrusters = values.sideThrusters;
    static inline std::int32_t& baseSpeed = values.baseSpeed;
    static inline std::int32_t& boosterFrequency = values.boosterFrequency;
    static inline std::int32_t& coinMult = values.coinMult;
    static inline std::int32_t& ObstSpacing = values.ObstSpacing;
    static inline std::int32_t& checkpointSpacing = values.checkpointSpacing;
    static inline std::int32_t& checkpointHeal = values.checkpointHeal;
    static inline std::int32_t& betterArmor = values.betterArmor;
    static inline std::int32_t& shieldCap = values.shieldCap;
    static inline std::int32_t& shipID = values.shipID;
    static inline std::vector<bool>& shipList = values.shipList;
    static inline std::int64_t& commonCurrency = values.commonCurrency;
    static inline std::int64_t& premiumCurrency = values.premiumCurrency;
    static inline std::int64_t& highscore = values.highscore;
    static inline std::int64_t& performance = values.performance;
    static inline bool& music = values.music;
    static inline bool& sound = values.sound;
    static inline std::int32_t& graphics = values.graphics;
    static inline std::int32_t& fps = values.fps;
    static inline Timestamp& lastSharedTime = values.lastSharedTime;

    // Back to the process-start values. For tests.
    static void Reset() { values = kDefaults; }
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);
};

} // namespace dl
