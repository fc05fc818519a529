#pragma once
// The run and its process-wide flags. Only the flags are here so far: the upgrades write the
// spawner's luck and checkpoint spacing; the run operations come with the run state machine.
#include "platform/Component.h"

namespace dl {

class GameFlow : public Component {
public:
    struct Globals {
        static inline float luck = 0.05f;
        static inline float obstacleSpacing = 3.0f;
        static inline float checkPointSpacing = 300.0f;
        static inline bool gameIsRunning = false;
        static inline bool dead = false;
        static inline bool gameIsPaused = false;
        static inline bool gameIsResuming = false;
        static inline float startTime = 0;
        static void Reset() {
            luck = 0.05f;
            obstacleSpacing = 3.0f;
            checkPointSpacing = 300.0f;
            gameIsRunning = false;
            dead = false;
            gameIsPaused = false;
            gameIsResuming = false;
            startTime = 0;
        }
    };
};

} // namespace dl
