/*
 * Stays registered with the scheduler from start to destruction, turning elapsed time into a
 * scroll distance for the container's children.
 */
#include "core/MoveTiles.h"

#include "core/GameSpeed.h"
#include "core/UpdateManager.h"
#include "core/WorldScroll.h"
#include "platform/SceneObject.h"

namespace dl {

void MoveTiles::Start() {
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::Always);
}

void MoveTiles::OnDestroy() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void MoveTiles::BatchUpdate() {
    SceneObject* parent = TilesParent.Get();
    // The null test must come before ChildCount, which is called through the pointer.
    if (!UpdateManager::gameShouldMove || !parent || parent->ChildCount() == 0)
        return;
    detail::ScrollChildren(*parent, GameSpeed::Globals::smoothedSpeed * UpdateManager::deltaTime);
}

} // namespace dl
