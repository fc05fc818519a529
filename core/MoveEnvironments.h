#pragma once
// Carries the scenery toward the ship at half the smoothed speed (it reads as farther away)
// and removes the pieces behind it.
#include "core/IBatchUpdate.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class SceneObject;

class MoveEnvironments : public Component, public IBatchUpdate {
public:
    void BatchUpdate() override;

    Ref<SceneObject> EnvironmentsParent; // configured: the spawner's scenery container

protected:
    void Start() override;
    void OnDestroy() override;
};

} // namespace dl
