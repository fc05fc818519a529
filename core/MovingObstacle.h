#pragma once
// A row that sweeps across all three lanes, turning once it has passed the outer lane on
// either side.
#include "core/IBatchUpdate.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class SceneObject;

class MovingObstacle : public Component, public IBatchUpdate {
public:
    void BatchUpdate() override;

    Ref<SceneObject> movingTransform; // its own object, set at start
    float speed = 0;                  // units/s, drawn at start
    bool left = false;                // the first sweep goes toward +x

protected:
    void Start() override;
    void OnDestroy() override;
};

} // namespace dl
