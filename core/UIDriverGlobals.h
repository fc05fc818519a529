#pragma once
// The display's smoothed values (declared apart from UIDriver so the run state can reset them).
#include "core/GlobalsRegistry.h"

namespace dl {

// UIDriver::Globals' values, initialised to their process-start values.
struct UIDriverValues {
    float lerpsSpeedHealth = 5;
    float lerpsSpeedText = 5;
    float premiumLerp = 0;
    float premiumUnsaveLerp = 0;
    float scoreLerp = 0;
    float scoreUnsaveLerp = 0;
    float healthLerp = 0;
    float shieldLerp = 0;
};

struct UIDriverGlobals {
    static constexpr UIDriverValues kDefaults{};
    static inline UIDriverValues values = kDefaults;
    static inline float& lerpsSpeedHealth = values.lerpsSpeedHealth;
    static inline float& lerpsSpeedText = values.lerpsSpeedText;
    static inline float& premiumLerp = values.premiumLerp;
    static inline float& premiumUnsaveLerp = values.premiumUnsaveLerp;
    static inline float& scoreLerp = values.scoreLerp;
    static inline float& scoreUnsaveLerp = values.scoreUnsaveLerp;
    static inline float& healthLerp = values.healthLerp;
    static inline float& shieldLerp = values.shieldLerp;
    static void Reset() { values = kDefaults; }
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);
};

} // namespace dl
