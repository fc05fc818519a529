#pragma once
// The display's smoothed values (declared apart from UIDriver so the run state can reset them).
namespace dl {

struct UIDriverGlobals {
    static inline float lerpsSpeedHealth = 5;
    static inline float lerpsSpeedText = 5;
    static inline float premiumLerp = 0;
    static inline float premiumUnsaveLerp = 0;
    static inline float scoreLerp = 0;
    static inline float scoreUnsaveLerp = 0;
    static inline float healthLerp = 0;
    static inline float shieldLerp = 0;
    static void Reset() {
        lerpsSpeedHealth = lerpsSpeedText = 5;
        premiumLerp = premiumUnsaveLerp = scoreLerp = scoreUnsaveLerp = healthLerp = shieldLerp = 0;
    }
};

} // namespace dl
