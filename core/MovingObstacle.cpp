/*
 * Moves its own object sideways while that object exists and flips direction at the limits,
 * without consulting gameShouldMove.
 */
#include "core/MovingObstacle.h"

#include "core/UpdateManager.h"
#include "core/WorldScroll.h"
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
    const detail::ZFrame frame(target->Parent());
    if (left) {
        // The limit is tested on the position after the step, so x can overshoot it: at 1.5
        // units/s and 0.02 s by up to 0.03.
        if (frame.MoveX(*target, -d) < -1.0f)
            left = false;
    } else {
        if (frame.MoveX(*target, d) > 1.0f)
            left = true;
    }
}

} // namespace dl
