#pragma once
// Carries the track tiles toward the ship at the smoothed speed and removes those behind it.
#include "core/IBatchUpdate.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class SceneObject;

class MoveTiles : public Component, public IBatchUpdate {
public:
    void BatchUpdate() override;

    Ref<SceneObject> TilesParent; // configured: the spawner's tile container

protected:
    void Start() override;
    void OnDestroy() override;
};

} // namespace dl
