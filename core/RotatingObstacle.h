#pragma once
// A row that turns about the track's long axis at a speed and direction drawn at start.
#include "core/IBatchUpdate.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class SceneObject;

class RotatingObstacle : public Component, public IBatchUpdate {
public:
    void BatchUpdate() override;

    Ref<SceneObject> rotatingTransform; // its own object, set at start
    float speed = 0;                    // degrees/s, signed, drawn at start

protected:
    void Start() override;
    void OnDestroy() override;
};

} // namespace dl
