#pragma once
// A decoration that spins about its own axes at configured rates.
#include "core/IBatchUpdate.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class SceneObject;

class Spinner : public Component, public IBatchUpdate {
public:
    Spinner() = default;
    Spinner(float x, float y, float z) : speedX(x), speedY(y), speedZ(z) {}

    void BatchUpdate() override;

    Ref<SceneObject> drivenSlot; // its own object, set at start
    float speedX = 0;            // degrees/s about its local axes
    float speedY = 0;
    float speedZ = 0;

protected:
    void Start() override;
    void OnDestroy() override;
};

} // namespace dl
