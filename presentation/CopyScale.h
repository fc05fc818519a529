#pragma once
// Keeps one object's local scale equal to another's, every frame.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class SceneObject;

class CopyScale : public Component {
public:
    CopyScale();

    // Scales closer than this (squared length of the difference) count as equal.
    static constexpr float kTolerance = 9.9999994e-11f;

    Ref<SceneObject> sourceTransform;
    Ref<SceneObject> targetTransform;

protected:
    void Update() override;
};

} // namespace dl
