/*
 * Holds the ship's and the score's run values as process-wide statics that one assignment puts
 * back to their defaults. Each Globals struct keeps one values struct, and its named members are
 * references into it, so a write through a name and a write through values reach the same storage.
 * Reset copies kDefaults over values; the references stay bound and show the defaults at once.
 * Both structs hand their Reset to RegisterGlobalsReset during static initialisation.
 */
#pragma once
// The ship's process-wide run values (declared apart from the Ship component so the run state,
// the display and the upgrades can use them without the ship's dependencies).
#include <cstdint>

#include "core/GlobalsRegistry.h"

namespace dl {

// Ship::Globals' values, initialised to their process-start values.
struct ShipValues {
    bool movement = false;
    float shipMoveTarget = 0;
    float maxSpeed = 3;
    float health = 0;
    float shields = 0;
    float ObstDamage = 50;
    float regen = 20;
    float velocitySmoothing = 20;
    float maxShield = 50;
    float maxHealth = 10;
    std::int32_t slowdownCount = 0;
    std::int64_t tmpPremium = 0;
    std::int64_t runPremium = 0;
    std::int64_t tmpScore = 0;
    std::int64_t runScore = 0;
};

// A field added to ShipValues is covered by Reset through its initialiser there; the reference
// here only gives it a short name.
struct ShipGlobals {
    static constexpr ShipValues kDefaults{};
    static inline ShipValues values = kDefaults;
    static inline bool& movement = values.movement;
    static inline float& shipMoveTarget = values.shipMoveTarget;
    static inline float& maxSpeed = values.maxSpeed;
    static inline float& health = values.health;
    static inline float& shields = values.shields;
    static inline float& ObstDamage = values.ObstDamage;
    static inline float& regen = values.regen;
    static inline float& velocitySmoothing = values.velocitySmoothing;
    static inline float& maxShield = values.maxShield;
    static inline float& maxHealth = values.maxHealth;
    static inline std::int32_t& slowdownCount = values.slowdownCount;
    static inline std::int64_t& tmpPremium = values.tmpPremium;
    static inline std::int64_t& runPremium = values.runPremium;
    static inline std::int64_t& tmpScore = values.tmpScore;
    static inline std::int64_t& runScore = values.runScore;
    static void Reset() { values = kDefaults; }
    // The bool exists for its initialiser: being inline, it registers Reset once per program,
    // however many sources include this header.
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);
};

// Score::Globals' values.
struct ScoreValues {
    float combo = 0;
    float comboStart = 0;
};

struct ScoreGlobals {
    static constexpr ScoreValues kDefaults{};
    static inline ScoreValues values = kDefaults;
    static inline float& combo = values.combo;
    static inline float& comboStart = values.comboStart;
    static void Reset() { values = kDefaults; }
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);
};

} // namespace dl
