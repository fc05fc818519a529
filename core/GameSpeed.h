#pragma once
// The run's speed: the target `speed` that tokens, crashes and slow-downs change, and the
// smoothed value that actually moves the world.
#include "core/IBatchUpdate.h"
#include "platform/Component.h"

namespace dl {

class GameSpeed : public Component, public IBatchUpdate {
public:
    struct Globals {
        static inline float baseSpeed = 8.0f;
        static inline float speed = 8.0f;
        static inline float smoothedSpeed = 8.0f;
        static void Reset() {
            baseSpeed = 8.0f;
            speed = 8.0f;
            smoothedSpeed = 8.0f;
        }
    };

    void BatchUpdate() override;

protected:
    void Start() override;
    void OnDestroy() override;
};

} // namespace dl
