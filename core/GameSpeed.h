#pragma once
// The run's speed: the target `speed` that tokens, crashes and slow-downs change, and the
// smoothed value that actually moves the world.
#include "core/GlobalsRegistry.h"
#include "core/IBatchUpdate.h"
#include "platform/Component.h"

namespace dl {

// GameSpeed::Globals' values, initialised to their process-start values (units per second).
struct GameSpeedValues {
    float baseSpeed = 8.0f;
    float speed = 8.0f;
    float smoothedSpeed = 8.0f;
};

class GameSpeed : public Component, public IBatchUpdate {
public:
    struct Globals {
        static constexpr GameSpeedValues kDefaults{};
        static inline GameSpeedValues values = kDefaults;
        static inline float& baseSpeed = values.baseSpeed;
        static inline float& speed = values.speed;
        static inline float& smoothedSpeed = values.smoothedSpeed;
        static void Reset() { values = kDefaults; }
        static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);
    };

    void BatchUpdate() override;

protected:
    void Start() override;
    void OnDestroy() override;
};

} // namespace dl
