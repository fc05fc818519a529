#pragma once
// The player state: every field of progress, process-wide, and the component that loads it at
// start-up. Other components read and write Variables::Globals directly.
#include <cstdint>
#include <string>
#include <vector>

#include "progression/Timestamp.h"

namespace dl {

class Variables {
public:
    struct Globals {
        static inline std::int32_t playerDataVersion = 0;
        static inline Timestamp lastCloudSyncTime{};
        static inline std::string cloudSaveID;
        static inline std::int64_t cloudCommonCurrency = 0;
        static inline std::int64_t cloudPremiumCurrency = 0;
        static inline Timestamp lastLocalSaveTime{};
        static inline std::string saveID;
        static inline std::int32_t damageReduction = 0;
        static inline std::int32_t sideThrusters = 0;
        static inline std::int32_t baseSpeed = 0;
        static inline std::int32_t boosterFrequency = 0;
        static inline std::int32_t coinMult = 0;
        static inline std::int32_t ObstSpacing = 0;
        static inline std::int32_t checkpointSpacing = 0;
        static inline std::int32_t checkpointHeal = 0;
        static inline std::int32_t betterArmor = 0;
        static inline std::int32_t shieldCap = 0;
        static inline std::int32_t shipID = 0;
        static inline std::vector<bool> shipList;
        static inline std::int64_t commonCurrency = 0;
        static inline std::int64_t premiumCurrency = 0;
        static inline std::int64_t highscore = 0;
        static inline std::int64_t performance = 0;
        static inline bool music = false;
        static inline bool sound = false;
        static inline std::int32_t graphics = 0;
        static inline std::int32_t fps = 0;
        static inline Timestamp lastSharedTime{};

        // Back to the process-start values (zero, false, empty, never). For tests.
        static void Reset();
    };

    // The save request: writes the local file, then, if asked, starts a cloud sync without
    // waiting for it.
    static void SaveData(bool tryCloudSave);
};

} // namespace dl
