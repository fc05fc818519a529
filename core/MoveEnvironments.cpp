/*
 * Registers for the scheduler's passes at start and, while the world is allowed to move, scrolls
 * the container's children by a distance scaled to the pass's time.
 */
#include "core/MoveEnvironments.h"

#include "core/GameSpeed.h"
#include "core/UpdateManager.h"
#include "core/WorldScroll.h"
#include "platform/SceneObject.h"

namespace dl {

void MoveEnvironments::Start() {
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::Always);
}

void MoveEnvironments::OnDestroy() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void MoveEnvironments::BatchUpdate() {
    SceneObject* parent = EnvironmentsParent.Get();
    if (!UpdateManager::gameShouldMove || !parent || parent->ChildCount() == 0)
        return;
    // Speed 8 over 0.02 s gives 0.08 units.
    detail::ScrollChildren(*parent,
                           GameSpeed::Globals::smoothedSpeed * 0.5f * UpdateManager::deltaTime);
}

} // namespace dl
