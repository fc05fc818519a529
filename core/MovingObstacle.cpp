#include "core/MovingObstacle.h"

#include "core/UpdateManager.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"

namespace dl {

void MovingObstacle::Start() {
    movingTransform = Owner();
    speed = Owner().GetRuntime().Rand().Range(0.7f, 1.5f);
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::Always);
}

void MovingObstacle::OnDestroy() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void MovingObstacle::BatchUpdate() {
    SceneObject* target = movingTransform.Get();
    if (!target)
        return;
    const float d = speed * UpdateManager::deltaTime;
    Vec3 p = target->Position();
    if (left) {
        p.x -= d;
        if (p.x < -1.0f)
            left = false;
    } else {
        p.x += d;
        if (p.x > 1.0f)
            left = true;
    }
    target->SetPosition(p);
}

} // namespace dl
