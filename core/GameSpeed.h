#pragma once
// The run's speed. Only the process-wide values are here so far (the BaseSpeed upgrade sets
// baseSpeed and speed); the smoothing behaviour comes with the world movers.
#include "platform/Component.h"

namespace dl {

class GameSpeed : public Component {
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
};

} // namespace dl
