#pragma once
// The ship's process-wide run values (declared apart from the Ship component so the run state,
// the display and the upgrades can use them without the ship's dependencies).
#include <cstdint>

namespace dl {

struct ShipGlobals {
    static inline bool movement = false;
    static inline float shipMoveTarget = 0;
    static inline float maxSpeed = 3;
    static inline float health = 0;
    static inline float shields = 0;
    static inline float ObstDamage = 50;
    static inline float regen = 20;
    static inline float velocitySmoothing = 20;
    static inline float maxShield = 50;
    static inline float maxHealth = 10;
    static inline std::int32_t slowdownCount = 0;
    static inline std::int64_t tmpPremium = 0;
    static inline std::int64_t runPremium = 0;
    static inline std::int64_t tmpScore = 0;
    static inline std::int64_t runScore = 0;
    static void Reset() {
        movement = false;
        shipMoveTarget = 0;
        maxSpeed = 3;
        health = 0;
        shields = 0;
        ObstDamage = 50;
        regen = 20;
        velocitySmoothing = 20;
        maxShield = 50;
        maxHealth = 10;
        slowdownCount = 0;
        tmpPremium = runPremium = tmpScore = runScore = 0;
    }
};

struct ScoreGlobals {
    static inline float combo = 0;
    static inline float comboStart = 0;
    static void Reset() { combo = comboStart = 0; }
};

} // namespace dl
